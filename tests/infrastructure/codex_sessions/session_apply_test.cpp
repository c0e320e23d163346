/*
 * Tests apply_session_routes, which takes a planned Journal and either moves the listed threads to
 * its provider or, with the flag set, undoes that. Moving rewrites each rollout header in place,
 * updates the index rows, and keeps routes in a norrow_session_routes table with a
 * norrow_session_route_update trigger on threads. The fixture builds six threads with back-dated
 * rollouts, and Snapshot captures files, times and row providers so a failed or undone apply can
 * be required to leave everything as before. Hooks that fail header writes or flushes, plus a
 * short busy timeout, drive the failure paths, and TearDown resets them.
 */
#include "infrastructure/codex_sessions/session_apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/json/writer.hpp"
#include "core/sha256_hex.hpp"

#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "infrastructure/codex_sessions/header_flushes.hpp"
#include "infrastructure/codex_sessions/route_plan.hpp"
#include "infrastructure/codex_sessions/session_backup.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_header.hpp"
#include "infrastructure/codex_sessions/session_index.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"
#include "infrastructure/sqlite/transaction.hpp"

namespace velquor::codex_sessions {
namespace {

using namespace std::chrono_literals;
using testing::CodexHome;
using testing::read_whole_file;
using testing::ScratchFolder;

// The error an apply gives when the files or index no longer match the journal or a step fails.
const AppError conflict = session_error(SessionFailure::conflict);

// A header moved the way an interrupted apply leaves it.
bool move_header(const Change& change, HeaderVersion from, HeaderVersion to) {
  // A failed open returns false without attempting the write.
  auto file = RolloutFile::open(change.path, RolloutFile::Access::read_write);
  return file && write_session_change(*file, change, from, to);
}
// Every thread SetUp creates, switchable or not, so snapshots also prove e and f untouched.
const std::vector<std::string> all_threads = {"a", "b", "c", "d", "e", "f"};

// What the switch may touch: every rollout file's bytes and times, every row's provider.
struct Snapshot {
  std::map<std::string, std::string> files;
  std::map<std::string, std::filesystem::file_time_type> times;
  std::map<std::string, std::optional<std::string>> rows;
  // Compares all three maps, so a restored file with a new write time still counts as different.
  bool operator==(const Snapshot&) const = default;
};

class SessionApply : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 200 ms busy timeout makes an apply that meets a held index fail quickly.
    set_busy_timeout_for_testing(200ms);
    // a to d are switchable and come from three sources. e names a provider the switch doesn't
    // concern and f comes from the exec source, so neither is planned.
    codex.add_thread("a", "openai", "cli");
    codex.add_thread("b", "OpenAI", "vscode");
    codex.add_thread("c", "custom", "unknown", "velquor");
    codex.add_thread("d", "velq", "cli");
    codex.add_thread("e", "anthropic", "cli");
    codex.add_thread("f", "openai", "exec");
    for (const auto& id : all_threads) {
      // Back-dated three days, so a write time kept by the apply can't be mistaken for one set by
      // a fresh write.
      std::filesystem::last_write_time(codex.rollout(id), std::filesystem::file_time_type::clock::now() - 72h);
    }
  }
  void TearDown() override {
    // The hooks are global, so each is cleared to keep one test's failures out of the next.
    set_busy_timeout_for_testing(std::nullopt);
    set_header_write_fault_for_testing({});
    set_header_flush_fault_for_testing({});
  }

  Snapshot snapshot() {
    Snapshot s;
    for (const auto& id : all_threads) {
      s.files[id] = read_whole_file(codex.rollout(id));
      s.times[id] = std::filesystem::last_write_time(codex.rollout(id));
      s.rows[id] = codex.row_provider(id);
    }
    return s;
  }

  Journal plan(std::string_view provider = "velq") {
    auto planned = plan_session_routes(codex.home(), provider);
    EXPECT_TRUE(planned && *planned);
    return planned && *planned ? **planned : Journal{};
  }

  // Undo must remove both the route table and its trigger for the home to match its untouched
  // state.
  bool routes_gone() { return !codex.has_schema_object("norrow_session_routes") && !codex.has_schema_object("norrow_session_route_update"); }

  ScratchFolder folder;
  CodexHome codex{folder / "codex"};
};

TEST_F(SessionApply, PlanBackupApplyUndoRestoresEveryByte) {
  const Snapshot before = snapshot();
  const Journal journal = plan();
  ASSERT_EQ(journal.changes.size(), 3u);
  // The backup is taken from the journal before anything is changed.
  ASSERT_TRUE(backup_session_state(journal));
  ASSERT_TRUE(apply_session_routes(journal, false));

  // d needed no header change but is bound and routed like the others.
  for (const auto& id : {"a", "b", "c", "d"}) {
    EXPECT_EQ(codex.row_provider(id), "velq") << id;
    EXPECT_EQ(codex.route(id), "velq") << id;
  }
  // c's route records the provider its header named, not its row's custom.
  EXPECT_EQ(codex.text_query("SELECT source_provider FROM norrow_session_routes WHERE thread_id=?", "c"), "velquor");
  for (const Change& change : journal.changes) {
    EXPECT_EQ(sha256_hex(codex.header(change.id)), change.header_sha256_after);
    // Only the header moved: same size, same write time, the rest of the file as it was.
    EXPECT_EQ(read_whole_file(change.path).size(), before.files.at(change.id).size());
    EXPECT_EQ(std::filesystem::last_write_time(change.path), before.times.at(change.id));
  }
  EXPECT_EQ(codex.row_provider("e"), "anthropic");
  EXPECT_EQ(codex.row_provider("f"), "openai");
  // e's header still opens its original file contents.
  EXPECT_EQ(codex.header("e"), before.files.at("e").substr(0, codex.header("e").size()));

  // Undo restores bytes, times and rows exactly and leaves no route table or trigger.
  ASSERT_TRUE(apply_session_routes(journal, true));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(routes_gone());
}

// A pending record saved before journals were compact holds both header lines whole, as arrays of
// byte values; it replays the same way.
TEST_F(SessionApply, FullFormJournalReplays) {
  const Snapshot before = snapshot();
  const Journal planned = plan();
  // Renders a line as a JSON array of its byte values, so "ab" becomes [97,98].
  auto byte_array = [](std::string_view line) {
    std::string out;
    for (const unsigned char byte : line) out += (out.empty() ? "[" : ",") + std::to_string(byte);
    return out + "]";
  };
  std::string full_changes;
  for (const Change& change : planned.changes) {
    const std::string header = codex.header(change.id);
    std::string path;
    // write_string adds the quotes and escapes the path the way the JSON writer does.
    json::write_string(path, change.path);
    full_changes += std::string(full_changes.empty() ? "" : ",") + R"({"id":")" + change.id + R"(","path":)" + path +
                    R"(,"provider_before":")" + change.provider_before + R"(","header_before":)" +
                    byte_array(header) + R"(,"header_after":)" +
                    byte_array(rewrite_session_header(header, change.id, planned.provider).value()) + "}";
  }
  std::string text = write_journal_compact(planned).value();
  // 11 is the length of the matched "changes":[ text, so start points just past the bracket; the
  // replace stops at the closing bracket before managed_threads.
  const std::size_t start = text.find(R"("changes":[)") + 11;
  text.replace(start, text.find(R"(],"managed_threads")") - start, full_changes);
  auto journal = read_journal_text(text);
  ASSERT_TRUE(journal) << journal.error();
  // Read back, the full form equals the planned compact journal.
  EXPECT_EQ(*journal, planned);

  ASSERT_TRUE(apply_session_routes(*journal, false));
  for (const Change& change : planned.changes) {
    EXPECT_EQ(sha256_hex(codex.header(change.id)), change.header_sha256_after);
  }
  ASSERT_TRUE(apply_session_routes(*journal, true));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(SessionApply, ApplyingTwiceWritesNoHeaderTheSecondTime) {
  const Journal journal = plan();
  ASSERT_TRUE(apply_session_routes(journal, false));
  const Snapshot applied = snapshot();
  int writes = 0;
  // The hook counts attempted header writes and returns false, which lets each write go ahead; the
  // second apply must find every header already moved and write none.
  set_header_write_fault_for_testing([&](const std::filesystem::path&) {
    ++writes;
    return false;
  });
  ASSERT_TRUE(apply_session_routes(journal, false));
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(snapshot(), applied);
  // The bound parameter 1 makes the WHERE clause true for every route, and group_concat joins
  // them.
  EXPECT_EQ(codex.text_query("SELECT group_concat(thread_id || '=' || provider_id) FROM norrow_session_routes WHERE ?", "1"),
            "a=velq,b=velq,c=velq,d=velq");
}

TEST_F(SessionApply, TriggerSendsCodexsLaterWriteBackToTheRoute) {
  ASSERT_TRUE(apply_session_routes(plan(), false));
  // e gets a route whose recorded source is mine, a provider outside the switch's names.
  codex.set_route("e", "velq", "mine");  // a route whose thread came from a provider of its own
  struct Case {
    const char* id;
    const char* written;
    const char* ends_on;
  };
  const Case cases[] = {
      {"a", "openai", "velq"},     {"b", "custom", "velq"},       {"c", "velquor", "velq"},
      {"d", "anthropic", "anthropic"},  // outside the switchable set: left alone
      {"e", "mine", "velq"},       // the route's source provider
      {"f", "openai", "openai"},   // no route
  };
  for (const Case& c : cases) {
    // Writes a provider as Codex would later; the trigger decides whether the row goes back to its
    // route.
    codex.execute(std::string("UPDATE threads SET model_provider='") + c.written + "' WHERE id='" + c.id + "'");
    EXPECT_EQ(codex.row_provider(c.id), c.ends_on) << c.id;
  }
}

TEST_F(SessionApply, SecondWriterHoldingTheIndexGivesTheBusyMessage) {
  const Journal journal = plan();
  const Snapshot before = snapshot();
  // A held immediate transaction keeps the apply from writing the index, so after the 200 ms
  // timeout it reports codex_busy. The held transaction's rollback is returned through and_then.
  ASSERT_TRUE(sqlite::Transaction::begin_immediate(codex.db()).and_then([&](sqlite::Transaction held) {
    auto applied = apply_session_routes(journal, false);
    EXPECT_FALSE(applied);
    if (!applied) {
      EXPECT_EQ(applied.error(), session_error(SessionFailure::codex_busy));
    }
    return held.rollback();
  }));
  // Headers written before the lock was met are back, and no route table remains.
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(routes_gone());
}

TEST_F(SessionApply, FailedThirdOfFiveHeaderWritesIsUndone) {
  // Two more openai threads make five changes: a, b, c, g and h, in that order.
  codex.add_thread("g", "openai");
  codex.add_thread("h", "openai");
  const Journal journal = plan();
  ASSERT_EQ(journal.changes.size(), 5u);
  const Snapshot before = snapshot();
  const std::string g_before = read_whole_file(codex.rollout("g"));

  std::vector<std::string> writes;
  // Returning true fails the write; here that is the third one, c's.
  set_header_write_fault_for_testing([&](const std::filesystem::path& path) {
    writes.push_back(path.stem().string());
    return writes.size() == 3;
  });
  auto applied = apply_session_routes(journal, false);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), conflict);
  // Three writes, then the two written headers back, the second before the first.
  EXPECT_EQ(writes, (std::vector<std::string>{"a", "b", "c", "b", "a"}));
  const Snapshot after = snapshot();
  EXPECT_EQ(after.files, before.files);
  EXPECT_EQ(after.rows, before.rows);
  // The restored headers keep their times; the failed one was repaired in place.
  EXPECT_EQ(after.times.at("a"), before.times.at("a"));
  EXPECT_EQ(after.times.at("b"), before.times.at("b"));
  // g comes after the failure and is never written.
  EXPECT_EQ(read_whole_file(codex.rollout("g")), g_before);
  EXPECT_TRUE(routes_gone());
}

// The headers are flushed together before the commit; one that does not reach the disk fails the
// apply: it is repaired on the spot, every other header goes back, and the index is rolled back.
TEST_F(SessionApply, FailedFlushIsRepairedAndTheApplyRolledBack) {
  codex.add_thread("g", "openai");
  const Journal journal = plan();
  const Snapshot before = snapshot();
  std::vector<std::string> flushed;
  std::mutex guard;
  // Fails the flush of b's header; the lock serialises the hook's appends to the shared vector.
  set_header_flush_fault_for_testing([&](const std::filesystem::path& path) {
    std::lock_guard lock(guard);
    flushed.push_back(path.stem().string());
    return path.stem() == "b";
  });
  auto applied = apply_session_routes(journal, false);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), conflict);
  // All four flushed together, then the three that reached the disk put back and flushed again.
  std::sort(flushed.begin(), flushed.end());
  EXPECT_EQ(flushed, (std::vector<std::string>{"a", "a", "b", "c", "c", "g", "g"}));
  const Snapshot after = snapshot();
  EXPECT_EQ(after.files, before.files);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_TRUE(routes_gone());
}

// Reading and checking the headers needs no lock on the index, so it happens before Codex's
// writes are held up: a header changed by someone else is found while Codex holds the index.
TEST_F(SessionApply, HeadersAreCheckedBeforeTheIndexIsLocked) {
  const Journal journal = plan();
  // a's header now names anthropic, so it no longer matches the plan's before-hash.
  testing::write_whole_file(codex.rollout("a"), testing::codex_header("a", "anthropic") + std::string(testing::rollout_body));
  // With the write lock held, an apply that locked first would wait and report busy; getting
  // conflict shows the headers were checked first.
  ASSERT_TRUE(codex.db().execute("BEGIN IMMEDIATE;"));
  auto applied = apply_session_routes(journal, false);
  ASSERT_TRUE(codex.db().execute("ROLLBACK;"));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), conflict);
}

TEST_F(SessionApply, FailedCommitPutsTheHeadersBack) {
  // A rollback-journal index with a reader mid-transaction: COMMIT cannot take the file.
  ScratchFolder other;
  // wal=false puts the index in rollback-journal mode, where an open read transaction blocks a
  // commit.
  CodexHome journaled(other / "codex", /*wal=*/false);
  journaled.add_thread("a", "openai");
  journaled.add_thread("b", "custom");
  auto planned = plan_session_routes(journaled.home(), "velq");
  ASSERT_TRUE(planned && *planned);
  const std::string a_before = read_whole_file(journaled.rollout("a"));
  const std::string b_before = read_whole_file(journaled.rollout("b"));

  auto reader = sqlite::Connection::open(journaled.home() / "state_5.sqlite", sqlite::OpenMode::read_only);
  // The read keeps its shared lock until ROLLBACK, so the apply's COMMIT fails.
  ASSERT_TRUE(reader && reader->execute("BEGIN; SELECT COUNT(*) FROM threads;"));
  auto applied = apply_session_routes(**planned, false);
  ASSERT_TRUE(reader->execute("ROLLBACK"));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), conflict);
  // Both headers written before the commit are back, and the row and the route table are as
  // before.
  EXPECT_EQ(read_whole_file(journaled.rollout("a")), a_before);
  EXPECT_EQ(read_whole_file(journaled.rollout("b")), b_before);
  EXPECT_EQ(journaled.row_provider("a"), "openai");
  EXPECT_FALSE(journaled.has_schema_object("norrow_session_routes"));
}

TEST_F(SessionApply, VerificationRefusesBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(CodexHome&)> change;
    bool link = false;  // needs a symbolic link
  };
  const Case cases[] = {
      {"thread row deleted", [](CodexHome& c) { c.execute("DELETE FROM threads WHERE id='c'"); }},
      {"row moved elsewhere", [](CodexHome& c) { c.execute("UPDATE threads SET model_provider='anthropic' WHERE id='c'"); }},
      {"row points at another file", [](CodexHome& c) { c.execute("UPDATE threads SET rollout_path='/x' WHERE id='c'"); }},
      {"header changed by Codex", [](CodexHome& c) {
         // The header now names OpenAI, a switchable provider but not the one the plan read.
         testing::write_whole_file(c.rollout("c"), testing::codex_header("c", "OpenAI") + "{}\n");
       }},
      {"rollout file replaced by a link", [](CodexHome& c) {
         // The file keeps its bytes, but its path is now a link.
         std::filesystem::rename(c.rollout("c"), c.home() / "moved.jsonl");
         ASSERT_TRUE(testing::make_symlink(c.home() / "moved.jsonl", c.rollout("c")));
       }, true},
      {"rollout file deleted", [](CodexHome& c) { std::filesystem::remove(c.rollout("c")); }},
  };
  // In each case the plan is made, then c's row or file changes; the apply must refuse before
  // touching a's header, which comes first.
  for (const Case& c : cases) {
    if (c.link && !testing::symlinks_available()) continue;
    ScratchFolder other;
    CodexHome home(other / "codex");
    home.add_thread("a", "openai");
    home.add_thread("b", "OpenAI");
    home.add_thread("c", "custom");
    auto planned = plan_session_routes(home.home(), "velq");
    ASSERT_TRUE(planned && *planned) << c.name;
    c.change(home);
    const std::string a_before = read_whole_file(home.rollout("a"));
    auto applied = apply_session_routes(**planned, false);
    ASSERT_FALSE(applied) << c.name;
    EXPECT_EQ(applied.error(), conflict) << c.name;
    // a's header is unchanged, so nothing was written before the refusal.
    EXPECT_EQ(read_whole_file(home.rollout("a")), a_before) << c.name;
    EXPECT_EQ(home.row_provider("a"), "openai") << c.name;
    EXPECT_FALSE(home.has_schema_object("norrow_session_routes")) << c.name;
  }
}

TEST_F(SessionApply, StoredJournalReplayedLaterRechecksEveryRolloutPath) {
  if (!testing::symlinks_available()) GTEST_SKIP() << "no symbolic links on this system";
  // Written and read back, so the replay uses the journal as stored.
  const std::string stored = write_journal_compact(plan()).value();
  const Journal journal = read_journal_text(stored).value();
  ASSERT_TRUE(apply_session_routes(journal, false));

  // Meanwhile the sessions folder became a link to a copy outside the Codex home.
  const auto outside = folder / "outside";
  // The copy keeps the applied headers, and the home's sessions folder becomes a link to it.
  std::filesystem::copy(codex.home() / "sessions", outside);
  std::filesystem::remove_all(codex.home() / "sessions");
  ASSERT_TRUE(testing::make_symlink(outside, codex.home() / "sessions"));
  const std::string outside_a = read_whole_file(outside / "a.jsonl");

  for (bool undo : {true, false}) {
    // Undo and forward replay both check each rollout path again and refuse the link out of the
    // home.
    auto replayed = apply_session_routes(journal, undo);
    ASSERT_FALSE(replayed);
    EXPECT_EQ(replayed.error(), conflict);
  }
  EXPECT_EQ(read_whole_file(outside / "a.jsonl"), outside_a);
  // The row keeps its applied provider, so the refused replays changed nothing in the index.
  EXPECT_EQ(codex.row_provider("a"), "velq");
}

TEST_F(SessionApply, MissingIndexIsNeverCreated) {
  const Journal journal = plan();
  // Closed so the index files can be deleted.
  codex.close();
  // The database with its WAL and shared-memory files.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(codex.home() / ("state_5.sqlite" + std::string(suffix)));
  for (bool undo : {false, true}) {
    auto applied = apply_session_routes(journal, undo);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), conflict);
  }
  // Neither direction recreated the index.
  EXPECT_FALSE(std::filesystem::exists(codex.home() / "state_5.sqlite"));

  // A journal with no changes and no bindings has nothing to do and succeeds without the index.
  Journal idle = journal;
  idle.changes.clear();
  idle.bindings.clear();
  EXPECT_TRUE(apply_session_routes(idle, false));
  EXPECT_FALSE(std::filesystem::exists(codex.home() / "state_5.sqlite"));
}

TEST_F(SessionApply, UndoFromEveryIntermediateStateTwice) {
  struct Case {
    const char* name;
    std::function<void(CodexHome&, const Journal&)> reach;
  };
  const Case cases[] = {
      {"nothing applied", [](CodexHome&, const Journal&) {}},
      // Interrupted inside the transaction: two headers in place, the index rolled back.
      {"some headers written", [](CodexHome&, const Journal& j) {
         // The first two changes are a and b; c keeps its original header.
         for (std::size_t i = 0; i < 2; ++i) {
           ASSERT_TRUE(move_header(j.changes[i], HeaderVersion::before, HeaderVersion::after));
         }
       }},
      // Rows and routes moved, but one header still as before.
      {"rows moved, one header not", [](CodexHome&, const Journal& j) {
         ASSERT_TRUE(apply_session_routes(j, false));
         // changes[1] is b, whose header goes back to its before version while the rows and routes
         // stay moved.
         ASSERT_TRUE(move_header(j.changes[1], HeaderVersion::after, HeaderVersion::before));
       }},
      {"fully applied", [](CodexHome&, const Journal& j) { ASSERT_TRUE(apply_session_routes(j, false)); }},
      {"undone already", [](CodexHome&, const Journal& j) {
         ASSERT_TRUE(apply_session_routes(j, false));
         ASSERT_TRUE(apply_session_routes(j, true));
       }},
  };
  // Each case reaches its state on a fresh home; undo then runs twice and must give the original
  // bytes and rows, with no route objects, each time.
  for (const Case& c : cases) {
    ScratchFolder other;
    CodexHome home(other / "codex");
    home.add_thread("a", "openai");
    home.add_thread("b", "OpenAI", "vscode");
    home.add_thread("c", "custom", "unknown");
    // d already names velq, so it is bound without a header change.
    home.add_thread("d", "velq");
    Snapshot before;
    // The comma operator fills both maps for each thread.
    for (const auto& id : {"a", "b", "c", "d"}) before.files[id] = read_whole_file(home.rollout(id)), before.rows[id] = home.row_provider(id);
    auto planned = plan_session_routes(home.home(), "velq");
    ASSERT_TRUE(planned && *planned) << c.name;
    c.reach(home, **planned);
    for (int replay = 0; replay < 2; ++replay) {
      auto undone = apply_session_routes(**planned, true);
      ASSERT_TRUE(undone) << c.name << ": " << undone.error();
      for (const auto& id : {"a", "b", "c", "d"}) {
        EXPECT_EQ(read_whole_file(home.rollout(id)), before.files[id]) << c.name << " " << id;
        EXPECT_EQ(home.row_provider(id), before.rows[id]) << c.name << " " << id;
      }
      EXPECT_FALSE(home.has_schema_object("norrow_session_routes")) << c.name;
      EXPECT_FALSE(home.has_schema_object("norrow_session_route_update")) << c.name;
    }
    // And forwards again from there.
    ASSERT_TRUE(apply_session_routes(**planned, false)) << c.name;
    // After the undos, a forward apply still works from the same journal.
    EXPECT_EQ(home.row_provider("a"), "velq") << c.name;
  }
}

TEST_F(SessionApply, UndoKeepsTheRoutesOfEarlierSwitches) {
  codex.add_thread("p", "velq");
  // A route from an earlier switch: p, moved from openai.
  codex.set_route("p", "velq", "openai");
  const Journal journal = plan();
  ASSERT_TRUE(apply_session_routes(journal, false));
  ASSERT_TRUE(apply_session_routes(journal, true));
  // Undo removes only this journal's routes: p keeps its own, a has none, and the trigger stays
  // for p.
  EXPECT_EQ(codex.route("p"), "velq");
  EXPECT_FALSE(codex.route("a").has_value());
  EXPECT_TRUE(codex.has_schema_object("norrow_session_route_update"));
  EXPECT_EQ(codex.row_provider("a"), "openai");
}

TEST_F(SessionApply, PreviousBindingsAreRepointedAndBack) {
  codex.add_thread("p", "velq");
  codex.set_route("p", "velq", "openai");
  const std::string p_before = read_whole_file(codex.rollout("p"));
  // Planning for v turns p's velq route into a previous binding.
  const Journal journal = plan("v");
  ASSERT_EQ(journal.previous_bindings.count("p"), 1u);
  ASSERT_TRUE(apply_session_routes(journal, false));
  // The apply repoints both the route and the row to v.
  EXPECT_EQ(codex.route("p"), "v");
  EXPECT_EQ(codex.row_provider("p"), "v");
  EXPECT_EQ(codex.row_provider("a"), "v");
  ASSERT_TRUE(apply_session_routes(journal, true));
  EXPECT_EQ(codex.route("p"), "velq");
  EXPECT_EQ(codex.row_provider("p"), "velq");
  // Undo puts p's header back byte for byte.
  EXPECT_EQ(read_whole_file(codex.rollout("p")), p_before);
  EXPECT_FALSE(codex.route("a").has_value());
}

TEST_F(SessionApply, OldRouteTableGainsTheSourceColumn) {
  // A route table without the source_provider column.
  codex.execute(
      "CREATE TABLE norrow_session_routes(thread_id TEXT PRIMARY KEY,provider_id TEXT NOT NULL);"
      "INSERT INTO norrow_session_routes VALUES('old','velq');");
  ASSERT_TRUE(apply_session_routes(plan(), false));
  // The added column's default gives existing rows an empty source, while new routes record their
  // own.
  EXPECT_EQ(codex.text_query("SELECT source_provider FROM norrow_session_routes WHERE thread_id=?", "old"), "");
  EXPECT_EQ(codex.text_query("SELECT source_provider FROM norrow_session_routes WHERE thread_id=?", "a"), "openai");
}

TEST_F(SessionApply, RouteTableIsStoredAsWritten) {
  ASSERT_TRUE(apply_session_routes(plan(), false));
  // SQLite keeps each CREATE text as given (without its final semicolon; an ALTER appends to it).
  EXPECT_EQ(codex.text_query("SELECT sql FROM sqlite_master WHERE name=?", "norrow_session_routes"),
            "CREATE TABLE norrow_session_routes(thread_id TEXT PRIMARY KEY,provider_id TEXT NOT NULL, source_provider "
            "TEXT NOT NULL DEFAULT '')");
}

// What the trigger does with each later write of a routed thread's provider: the switchable names
// (exactly as listed, case included) and the route's own source go back to the route, anything
// else is the user's choice and stays. Applying again replaces the trigger rather than adding one.
TEST_F(SessionApply, TriggerActsOnSwitchableWritesOnly) {
  const Journal journal = plan("v");
  // Applied twice so the trigger is shown to be replaced rather than added.
  ASSERT_TRUE(apply_session_routes(journal, false));
  ASSERT_TRUE(apply_session_routes(journal, false));
  // Exactly one trigger remains on threads after the second apply.
  EXPECT_EQ(codex.text_query("SELECT CAST(count(*) AS TEXT) FROM sqlite_master WHERE type='trigger' AND tbl_name=?", "threads"), "1");
  // e, which was not planned, gets a v route with its own source, mine.
  codex.set_route("e", "v", "mine");
  struct Case {
    const char* id;
    const char* written;
    const char* ends_on;
  };
  const Case cases[] = {
      {"a", "openai", "v"},  {"a", "OpenAI", "v"},       {"a", "custom", "v"},    {"a", "velquor", "v"},
      {"a", "velq", "v"},    {"a", "v", "v"},            // already the route
      {"b", "OPENAI", "OPENAI"},                         // not one of the names as written
      {"b", "velq", "v"},                                // and the thread is routed again afterwards
      {"c", "Custom", "Custom"}, {"d", "anthropic", "anthropic"},
      {"e", "mine", "v"},    {"e", "mine2", "mine2"},    // the route's source, and a provider of its own
      {"f", "custom", "custom"},                         // no route: untouched
  };
  // Writes run in turn, so later cases see what earlier ones left: b written as OPENAI stays so,
  // then velq sends it back to v.
  for (const Case& c : cases) {
    codex.execute(std::string("UPDATE threads SET model_provider='") + c.written + "' WHERE id='" + c.id + "'");
    EXPECT_EQ(codex.row_provider(c.id), c.ends_on) << c.id << " written " << c.written;
  }
  // Writes to other columns leave the provider alone.
  codex.execute("UPDATE threads SET title='renamed' WHERE id='c'");
  EXPECT_EQ(codex.row_provider("c"), "Custom");
}

}  // namespace
}  // namespace velquor::codex_sessions
