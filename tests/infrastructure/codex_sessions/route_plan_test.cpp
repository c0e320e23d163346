/*
 * Tests plan_session_routes, which reads a Codex home's thread index and rollout headers. It
 * returns no journal when there is no index, an error, or a Journal listing the threads to bind to
 * the target provider and the header change each one needs. The fixture builds a home through
 * CodexHome, where each thread has a row in the index and a rollout file, and plan() unwraps a
 * successful plan. The tests cover which threads are chosen, the final provider id, earlier
 * routes, rollouts that are skipped and conflicts that fail the whole plan; planning is checked to
 * change no byte of the index or the rollouts.
 */
#include "infrastructure/codex_sessions/route_plan.hpp"

#include <gtest/gtest.h>

#include "core/sha256_hex.hpp"

#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_header.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::codex_sessions {
namespace {

using testing::CodexHome;
using testing::codex_header;
using testing::read_whole_file;
using testing::ScratchFolder;

// The error the plan gives for any mismatch between the index and the files.
const AppError conflict = session_error(SessionFailure::conflict);

class SessionRoutePlan : public ::testing::Test {
 protected:
  // Where the system says the home is (on Windows in the extended-length form).
  std::filesystem::path canonical_home() const { return files::native_file_system().final_path(codex.home()).value(); }

  // Records a failure but returns an empty Journal when planning fails or finds no index, so the
  // test goes on to its other checks.
  Journal plan(std::string_view provider = "velq") {
    auto planned = plan_session_routes(codex.home(), provider);
    EXPECT_TRUE(planned) << planned.error();
    EXPECT_TRUE(planned && planned->has_value());
    return planned && *planned ? **planned : Journal{};
  }

  AppError plan_error(std::string_view provider = "velq") {
    auto planned = plan_session_routes(codex.home(), provider);
    EXPECT_FALSE(planned);
    return planned ? AppError{} : planned.error();
  }

  ScratchFolder folder;
  CodexHome codex{folder / "codex"};
};

// A folder without the index yields success with no journal, and planning must not create the
// database by opening it.
TEST_F(SessionRoutePlan, NoIndexMeansNoPlanAndNothingCreated) {
  ScratchFolder empty;
  auto planned = plan_session_routes(empty.path(), "velq");
  ASSERT_TRUE(planned);
  EXPECT_FALSE(planned->has_value());
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

// An index whose threads table has no source column gives its own error rather than the conflict
// one.
TEST_F(SessionRoutePlan, TableWithoutSourceColumnIsUnsupported) {
  ScratchFolder other;
  CodexHome old_codex(other / "codex");
  old_codex.execute("ALTER TABLE threads RENAME COLUMN source TO origin;");
  auto planned = plan_session_routes(old_codex.home(), "velq");
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error(), session_error(SessionFailure::unsupported_schema));
}

TEST_F(SessionRoutePlan, TakesTheThreadsASwitchConcerns) {
  // moved, vscode and unknown are switchable threads whose headers name another provider, so each
  // needs a change. settled already names velq and is bound without a change. routed has a route
  // already, so it is counted but not bound again.
  const auto moved = codex.add_thread("moved", "openai", "cli");
  codex.add_thread("vscode", "OpenAI", "vscode");
  codex.add_thread("unknown", "custom", "unknown", "velquor");
  codex.add_thread("exec", "openai", "exec");          // another source: never considered
  codex.add_thread("foreign", "anthropic", "cli");     // provider the switch does not concern
  codex.add_thread("settled", "velq", "cli");          // already there, but without a route
  codex.add_thread("routed", "velq", "cli");
  codex.set_route("routed", "velq", "openai");
  // A row whose rollout file doesn't exist; it is left out like a deleted thread.
  codex.add_row("deleted", (codex.home() / "sessions/gone.jsonl").string(), "openai");
  // Raw bytes of the index and of one rollout, kept to prove below that planning writes nothing.
  const std::string index_before = read_whole_file(codex.home() / "state_5.sqlite");
  const std::string rollout_before = read_whole_file(moved);

  const Journal journal = plan();
  EXPECT_EQ(journal.home, files::utf8_of(canonical_home()));
  EXPECT_EQ(journal.provider, "velq");
  // Five managed threads: the four bound ones and routed. exec, foreign and deleted are not
  // counted.
  EXPECT_EQ(journal.managed_threads, 5u);
  EXPECT_EQ(journal.bindings, (std::vector<std::string>{"moved", "vscode", "unknown", "settled"}));
  EXPECT_TRUE(journal.previous_bindings.empty());
  // unknown maps to velquor, its fourth argument, not to its row's custom.
  EXPECT_EQ(journal.binding_sources, (std::map<std::string, std::string>{
                                         {"moved", "openai"}, {"vscode", "OpenAI"}, {"unknown", "velquor"}, {"settled", "velq"}}));
  // Changes follow the order in which the threads were added; settled needs none.
  ASSERT_EQ(journal.changes.size(), 3u);
  const Change& first = journal.changes[0];
  // The expected change is built as the plan builds it: from the fixture's header and that header
  // rewritten for velq.
  EXPECT_EQ(first, make_change("moved", moved.string(), "openai", codex_header("moved", "openai"),
                               rewrite_session_header(codex_header("moved", "openai"), "moved", "velq").value()));
  EXPECT_EQ(journal.changes[1].id, "vscode");
  EXPECT_EQ(journal.changes[2].id, "unknown");

  // Planning is read-only.
  EXPECT_EQ(read_whole_file(codex.home() / "state_5.sqlite"), index_before);
  EXPECT_EQ(read_whole_file(moved), rollout_before);
}

TEST_F(SessionRoutePlan, NothingToMoveIsStillAJournal) {
  // A thread already routed to the target is managed but leaves no work to do.
  codex.add_thread("routed", "velq");
  codex.set_route("routed", "velq");
  const Journal journal = plan();
  EXPECT_EQ(journal.managed_threads, 1u);
  EXPECT_FALSE(has_work(journal));
}

TEST_F(SessionRoutePlan, LegacyProductId) {
  struct Case {
    const char* name;
    std::function<void(CodexHome&)> setup;
    std::string target;
  };
  // In each case the journal ends on provider v, though two cases ask for another target: the
  // target is v, an existing route names v, or a thread's header names the two-letter id oa.
  const Case cases[] = {
      {"target is v", [](CodexHome&) {}, "v"},
      {"a route names v", [](CodexHome& c) {
         c.add_thread("pinned", "v");
         c.set_route("pinned", "v");
       }, "velq"},
      // The user's own short id cannot hold `velq` at equal length.
      {"short header provider", [](CodexHome& c) { c.add_thread("short", "oa"); }, "oa"},
  };
  for (const Case& c : cases) {
    ScratchFolder other;
    CodexHome home(other / "codex");
    // Added before the case's setup, so its header is read before anything that decides the final
    // id.
    home.add_thread("seen-first", "openai");
    c.setup(home);
    auto planned = plan_session_routes(home.home(), c.target);
    ASSERT_TRUE(planned && *planned) << c.name;
    const Journal& journal = **planned;
    EXPECT_EQ(journal.provider, "v") << c.name;
    // Every header moves to the final id, those read before the change of id included.
    EXPECT_EQ(journal.changes.at(0).header_sha256_after,
              sha256_hex(rewrite_session_header(codex_header("seen-first", "openai"), "seen-first", "v").value()))
        << c.name;
  }
}

TEST_F(SessionRoutePlan, EarlierProductRouteBecomesAPreviousBinding) {
  // When the target is v, a thread routed earlier to velq becomes a previous binding rather than a
  // new one, and its header change starts from velq.
  codex.add_thread("pinned", "velq");
  codex.set_route("pinned", "velq");
  const Journal journal = plan("v");
  EXPECT_EQ(journal.previous_bindings, (std::map<std::string, std::string>{{"pinned", "velq"}}));
  EXPECT_TRUE(journal.bindings.empty());
  ASSERT_EQ(journal.changes.size(), 1u);
  EXPECT_EQ(journal.changes[0].provider_before, "velq");
}

// A thread whose rollout is not a plain file of Codex's own inside the home, or whose header names
// no provider, is left out as a deleted one is: not moved, not counted, and the rest still moves.
TEST_F(SessionRoutePlan, OddRolloutsAreLeftOut) {
  struct Case {
    const char* name;
    std::function<void(CodexHome&, const std::filesystem::path& outside)> setup;
    bool link = false;  // needs a symbolic link
  };
  const Case cases[] = {
      {"rollout path is a link", [](CodexHome& c, auto&) {
         // The link's target is an anthropic thread, which isn't switchable itself, so only the
         // linked row is at stake.
         const auto target = c.add_thread("real", "anthropic");
         ASSERT_TRUE(testing::make_symlink(target, c.home() / "sessions/link.jsonl"));
         c.add_row("t", (c.home() / "sessions/link.jsonl").string(), "openai");
       }, true},
      {"rollout path is a folder", [](CodexHome& c, auto&) { c.add_row("t", (c.home() / "sessions").string(), "openai"); }},
      {"rollout file outside the home", [](CodexHome& c, const std::filesystem::path& outside) {
         testing::write_whole_file(outside / "t.jsonl", codex_header("t", "openai"));
         c.add_row("t", (outside / "t.jsonl").string(), "openai");
       }},
      {"path escapes through ..", [](CodexHome& c, const std::filesystem::path& outside) {
         testing::write_whole_file(outside / "t.jsonl", codex_header("t", "openai"));
         // The path starts inside the home and leaves it through the parent folder.
         c.add_row("t", (c.home() / ".." / outside.filename() / "t.jsonl").string(), "openai");
       }},
      {"folder on the way is a link out of the home", [](CodexHome& c, const std::filesystem::path& outside) {
         testing::write_whole_file(outside / "t.jsonl", codex_header("t", "openai"));
         ASSERT_TRUE(testing::make_symlink(outside, c.home() / "sessions/elsewhere"));
         c.add_row("t", (c.home() / "sessions/elsewhere/t.jsonl").string(), "openai");
       }, true},
      {"no provider in the header", [](CodexHome& c, auto&) {
         testing::write_whole_file(c.rollout("t"), R"({"type":"session_meta","payload":{"id":"t"}})" "\n");
         c.add_row("t", c.rollout("t").string(), "openai");
       }},
      {"a null provider", [](CodexHome& c, auto&) {
         testing::write_whole_file(c.rollout("t"), R"({"type":"session_meta","payload":{"id":"t","model_provider":null}})" "\n");
         c.add_row("t", c.rollout("t").string(), "openai");
       }},
  };
  // Each case adds one odd thread t beside kept, an ordinary openai thread that alone must be
  // counted, bound and changed.
  for (const Case& c : cases) {
    // Cases needing a symbolic link are skipped where the system can't make one.
    if (c.link && !testing::symlinks_available()) continue;
    ScratchFolder other;
    CodexHome home(other / "codex");
    std::filesystem::create_directories(other / "outside");
    home.add_thread("kept", "openai");
    c.setup(home, other / "outside");
    auto planned = plan_session_routes(home.home(), "velq");
    ASSERT_TRUE(planned && *planned) << c.name << (planned ? "" : planned.error().message);
    const Journal& journal = **planned;
    EXPECT_EQ(journal.managed_threads, 1u) << c.name;
    EXPECT_EQ(journal.bindings, std::vector<std::string>{"kept"}) << c.name;
    ASSERT_EQ(journal.changes.size(), 1u) << c.name;
    EXPECT_EQ(journal.changes[0].id, "kept") << c.name;
  }

  // The whole sessions folder a link to another disk: nothing there is moved.
  if (!testing::symlinks_available()) return;
  ScratchFolder other;
  std::filesystem::create_directories(other / "disk");
  CodexHome home(other / "codex");
  // The sessions folder is replaced by a link before the thread is added, so the thread's rollout
  // lands on the other side of the link.
  std::filesystem::remove(home.home() / "sessions");
  ASSERT_TRUE(testing::make_symlink(other / "disk", home.home() / "sessions"));
  home.add_thread("t", "openai");
  auto planned = plan_session_routes(home.home(), "velq");
  ASSERT_TRUE(planned && *planned);
  // Once the link is resolved the rollout lies outside the home, so nothing is managed and there
  // is no work.
  EXPECT_EQ((*planned)->managed_threads, 0u);
  EXPECT_FALSE(has_work(**planned));
}

TEST_F(SessionRoutePlan, ConflictsFailTheWholePlan) {
  struct Case {
    const char* name;
    std::function<void(CodexHome&, const std::filesystem::path& outside)> setup;
    AppError error;
  };
  // Unlike odd rollouts, each of these fails the plan as a whole; the expected error is given per
  // case.
  const Case cases[] = {
      {"route of another kind", [](CodexHome& c, auto&) {
         c.add_thread("t", "openai");
         // A route to a provider other than the target.
         c.set_route("t", "custom");
       }, conflict},
      {"a number as provider", [](CodexHome& c, auto&) {
         testing::write_whole_file(c.rollout("t"), R"({"type":"session_meta","payload":{"id":"t","model_provider":1}})" "\n");
         c.add_row("t", c.rollout("t").string(), "openai");
       }, conflict},
      {"header names an unrelated provider", [](CodexHome& c, auto&) { c.add_thread("t", "openai", "cli", "anthropic"); },
       conflict},
      {"header of another thread", [](CodexHome& c, auto&) {
         testing::write_whole_file(c.rollout("t"), codex_header("other", "openai"));
         c.add_row("t", c.rollout("t").string(), "openai");
       }, conflict},
      {"a NULL column", [](CodexHome& c, auto&) {
         // The threads table is rebuilt as a plain table holding a row whose rollout path is NULL.
         c.execute("CREATE TABLE t2 AS SELECT * FROM threads; DROP TABLE threads;"
                   "CREATE TABLE threads(id, rollout_path, source, model_provider);"
                   "INSERT INTO threads VALUES('t', NULL, 'cli', 'openai');");
       }, conflict},
      {"header without line feed", [](CodexHome& c, auto&) {
         // No line feed ends the header line, which gives the header_incomplete error rather than
         // a conflict.
         testing::write_whole_file(c.rollout("t"), R"({"type":"session_meta"})");
         c.add_row("t", c.rollout("t").string(), "openai");
       }, session_error(SessionFailure::header_incomplete)},
      {"header value too short for velq", [](CodexHome& c, auto&) { c.add_thread("t", "openai", "cli", "velquor"); },
       AppError{}},
  };
  for (const Case& c : cases) {
    ScratchFolder other;
    CodexHome home(other / "codex");
    std::filesystem::create_directories(other / "outside");
    c.setup(home, other / "outside");
    auto planned = plan_session_routes(home.home(), "velq");
    // An empty AppError marks a case that must plan successfully.
    if (c.error == AppError{}) {
      EXPECT_TRUE(planned) << c.name;
      continue;
    }
    ASSERT_FALSE(planned) << c.name;
    EXPECT_EQ(planned.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace velquor::codex_sessions
