/*
 * Tests where the index database is found: a top-level sqlite_home setting wins, then the variable
 * if it holds an absolute path, then the home itself. index_folder applies the same fallback to a
 * journal whose sqlite_home is empty. An end-to-end test places the index by each rule and then
 * plans, backs up, applies and undoes a provider move. Throughout, the rollout files stay under
 * the home while the index and its backups live in the located folder.
 */
#include "infrastructure/codex_sessions/session_locations.hpp"

#include <gtest/gtest.h>

#include "core/sha256_hex.hpp"
#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "infrastructure/codex_sessions/route_plan.hpp"
#include "infrastructure/codex_sessions/session_apply.hpp"
#include "infrastructure/codex_sessions/session_backup.hpp"
#include "infrastructure/codex_sessions/session_index.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::codex_sessions {
namespace {

using testing::CodexHome;
using testing::ScratchFolder;

// Supplies the home that a leading tilde expands to, and sets the variable only when a value is
// given, so an unset case really has no variable.
AgentEnvironment posix_environment(std::optional<std::string> sqlite_variable) {
  AgentEnvironment environment;
  environment.home = "/home/u";
  environment.os = "linux";
  environment.arch = "x86_64";
  if (sqlite_variable) environment.vars["CODEX_SQLITE_HOME"] = *sqlite_variable;
  return environment;
}

TEST(CodexSqliteHome, SettingThenVariableThenHome) {
  const std::filesystem::path home = "/home/u/.codex";
  struct Case {
    std::optional<std::string> config;
    std::optional<std::string> variable;
    std::filesystem::path expected;
  };
  // The config text is parsed as TOML, so a byte-order mark, a single-quoted literal, a trailing
  // comment and CRLF endings still give the setting. A relative setting is joined to the home
  // ("db" becomes home/db), a tilde expands to the environment's home, and the setting beats the
  // variable when both are present.
  const Case cases[] = {
      {std::nullopt, std::nullopt, home},
      {"model = \"o3\"\n", std::nullopt, home},
      {std::nullopt, "/var/codex", "/var/codex"},
      {"sqlite_home = \"/srv/db\"\n", "/var/codex", "/srv/db"},
      {"\xEF\xBB\xBFsqlite_home = '/srv/db' # moved\r\n", std::nullopt, "/srv/db"},
      {"sqlite_home = \"db\"\n", "/var/codex", home / "db"},
      {"sqlite_home = \"~/state\"\n", std::nullopt, "/home/u/state"},
      {"sqlite_home = \"~\"\n", std::nullopt, "/home/u"},
      // An empty or non-text setting, or a file that does not parse, names nothing.
      {"sqlite_home = \"\"\n", "/var/codex", "/var/codex"},
      {"sqlite_home = 5\n", std::nullopt, home},
      {"sqlite_home = [\n", "/var/codex", "/var/codex"},
      // A setting inside a table is another one.
      {"[profiles.a]\nsqlite_home = \"/srv/db\"\n", std::nullopt, home},
      // The variable counts only as an absolute folder.
      {std::nullopt, "relative/db", home},
      {std::nullopt, "", home},
  };
  for (const Case& c : cases) {
    const auto config = c.config ? std::optional<std::string_view>(*c.config) : std::nullopt;
    EXPECT_EQ(codex_sqlite_home(home, config, posix_environment(c.variable)), c.expected)
        << c.config.value_or("(no config)") << " / " << c.variable.value_or("(unset)");
  }
}

// An empty sqlite_home, as in a journal written before the setting existed, falls back to the
// home.
TEST(CodexSqliteHome, JournalFromBeforeTheSettingFindsTheIndexInTheHome) {
  Journal journal;
  journal.home = "/home/u/.codex";
  EXPECT_EQ(index_folder(journal), std::filesystem::path("/home/u/.codex"));
  journal.sqlite_home = "/srv/db";
  EXPECT_EQ(index_folder(journal), std::filesystem::path("/srv/db"));
}

// The whole move on real files with the index where each of the three rules puts it: found,
// routed and backed up there, while the rollouts under the Codex home are rewritten and undone.
TEST(CodexSqliteHome, SwitchUsesTheIndexWhereCodexKeepsIt) {
  enum class Rule { setting, relative_setting, variable, home };
  for (const Rule rule : {Rule::setting, Rule::relative_setting, Rule::variable, Rule::home}) {
    SCOPED_TRACE(static_cast<int>(rule));
    ScratchFolder folder;
    const std::filesystem::path home = folder / "codex";
    // The relative rule resolves to home/state, matching the "state" setting given below.
    const std::filesystem::path database = rule == Rule::setting            ? folder / "db"
                                           : rule == Rule::relative_setting ? home / "state"
                                           : rule == Rule::variable         ? folder / "env-db"
                                                                            : home;
    CodexHome codex(home, true, database);
    const auto rollout = codex.add_thread("t1", "openai");
    codex.add_thread("t2", "anthropic");
    const std::string header_before = codex.header("t1");

    std::optional<std::string> config;
    // A literal string, as a Windows path with its backslashes is written.
    if (rule == Rule::setting) config = "sqlite_home = '" + database.string() + "'\n";
    if (rule == Rule::relative_setting) config = "sqlite_home = \"state\"\n";
    // The variable always points to env-db, but it is passed only for Rule::variable; the other
    // rules get an environment without it, so it cannot override them.
    auto environment = posix_environment((folder / "env-db").string());
#ifdef _WIN32
    environment.os = "windows";  // the variable holds a path of this system
#endif
    const auto located = codex_sqlite_home(
        home, config ? std::optional<std::string_view>(*config) : std::nullopt,
        rule == Rule::variable ? environment : posix_environment(std::nullopt));
    EXPECT_EQ(located, database);

    // Looking only in the home misses an index kept elsewhere.
    if (rule != Rule::home) {
      // Planning with the home alone succeeds but finds nothing to route when the index lives
      // elsewhere.
      EXPECT_FALSE(plan_session_routes(home, "velq").value().has_value());
    }

    auto planned = plan_session_routes(home, "velq", located);
    ASSERT_TRUE(planned && *planned);
    const Journal& journal = **planned;
    // The journal stores each folder as its final path in UTF-8, so the expected values are
    // resolved the same way.
    const auto final_path = [](const std::filesystem::path& path) {
      return files::utf8_of(files::native_file_system().final_path(path).value());
    };
    EXPECT_EQ(journal.home, final_path(home));
    // sqlite_home stays empty when the index is in the home, which is the case index_folder treats
    // as the home.
    EXPECT_EQ(journal.sqlite_home, rule == Rule::home ? "" : final_path(database));
    ASSERT_EQ(journal.changes.size(), 1u);

    ASSERT_TRUE(backup_session_state(journal));
    // Backups are made beside the index, so the home gets a backups folder only when the index
    // lives there.
    EXPECT_EQ(std::filesystem::exists(home / backups_folder_name), rule == Rule::home);
    ASSERT_TRUE(std::filesystem::is_directory(database / backups_folder_name));
    for (const auto& backup : std::filesystem::directory_iterator(database / backups_folder_name)) {
      EXPECT_TRUE(std::filesystem::is_regular_file(backup.path() / "state.sqlite"));
    }

    // The second argument selects direction: false applies the journal's changes and true undoes
    // them, as the later calls show.
    ASSERT_TRUE(apply_session_routes(journal, false));
    EXPECT_EQ(codex.row_provider("t1"), "velq");
    EXPECT_EQ(codex.route("t1"), "velq");
    // The rollout header written to disk must hash to the after-hash recorded in the journal's
    // change.
    EXPECT_EQ(sha256_hex(codex.header("t1")), journal.changes[0].header_sha256_after);
    EXPECT_EQ(codex.row_provider("t2"), "anthropic");
    if (rule != Rule::home) {
      // Applying must not create a second index in the home when the real one is elsewhere.
      EXPECT_FALSE(std::filesystem::exists(index_path(home)));
    }

    // Undo restores t1's provider and its original header bytes, and the rollout file is still in
    // place.
    ASSERT_TRUE(apply_session_routes(journal, true));
    EXPECT_EQ(codex.row_provider("t1"), "openai");
    EXPECT_EQ(codex.header("t1"), header_before);
    EXPECT_TRUE(std::filesystem::exists(rollout));
  }
}

}  // namespace
}  // namespace velquor::codex_sessions
