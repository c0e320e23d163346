// The kill table: a switch run in a process of its own is killed at every crash point of the
// switch (each occurrence of each point, until the run gets through), and a recovery is killed
// at every point of its own. After each kill a fresh load must leave every file holding its
// before or its after text (after only when the commit record reached the disk), Codex's rows
// and rollout headers naming the same provider, no pending record, the revision unchanged after
// a rollback and no lock file; a second load then writes nothing.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>

#include "application/profiles/agent_homes.hpp"
#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "infrastructure/codex_sessions/session_backup.hpp"
#include "infrastructure/profile_store/private_store.hpp"
#include "infrastructure/sqlite/connection.hpp"
#include "infrastructure/sqlite/row_readers.hpp"
#include "kill_harness/kill_machine.hpp"
#include "platform/crash_point.hpp"

namespace velquor::profiles {
namespace {

namespace fs = std::filesystem;
using testing::read_whole_file;
using testing::write_whole_file;

// The crash points of a switch and of a recovery, in the order they are reached.
const std::vector<std::string> switch_points = {
    "switch.after_locks",          "switch.after_reread",        "switch.after_session_backup",
    "switch.after_pending_save",   "switch.after_session_apply", "sessions.after_header_rewrite",
    "switch.before_write",         "switch.after_write",         "switch.after_commit_save",
    "write_atomic.created",        "write_atomic.written",       "write_atomic.flushed",
    "write_atomic.linked",         "write_atomic.replaced"};
const std::vector<std::string> recovery_points = {
    "recovery.after_check",   "recovery.after_session_undo", "sessions.after_header_rewrite",
    "recovery.after_restore", "recovery.before_save",        "write_atomic.created",
    "write_atomic.written",   "write_atomic.flushed",        "write_atomic.linked",
    "write_atomic.replaced"};

struct RunnerRun {
  bool killed = false;
  std::string output;
};

// The switch runner on the machine, with VELQUOR_CRASH_POINT set when `point` is given.
RunnerRun run_runner(const fs::path& root, AgentId agent, std::string_view action, const std::string& point = "") {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    if (point.empty()) {
      ::unsetenv(std::string(platform::crash_point_variable).c_str());
    } else {
      ::setenv(std::string(platform::crash_point_variable).c_str(), point.c_str(), 1);
    }
    const std::string root_text = root.string();
    const std::string agent_text(record::enum_text(agent));
    const std::string action_text(action);
    ::execl(VELQUOR_SWITCH_RUNNER, "switch_runner", root_text.c_str(), agent_text.c_str(), action_text.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  RunnerRun run;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
  return run;
}

// The home's files with their bytes. Left-over temporary siblings of an interrupted atomic write
// are checked to be private and left out; so are Codex's index (its rows are compared instead)
// and the session backups, which stay by design.
std::map<std::string, std::string> home_files(const fs::path& home) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    const std::string relative = it->path().lexically_relative(home).string();
    if (name == codex_sessions::backups_folder_name) {
      it.disable_recursion_pending();
      continue;
    }
    if (name.starts_with("state_5.sqlite")) continue;
    if (name.ends_with(".lock")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;  // stale_locks() looks at them
    }
    if (name.starts_with(".tmp")) {
      EXPECT_EQ(velquor::testing::mode_of(it->path()) & 077, 0u) << relative << " is readable by others";
      continue;
    }
    files[relative] = it->is_directory() ? "<folder>" : read_whole_file(it->path());
  }
  return files;
}

// Every file under the folder with its bytes and last-write time: what "writes nothing" compares.
std::map<std::string, std::pair<std::string, fs::file_time_type>> everything(const fs::path& folder) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
    files[entry.path().lexically_relative(folder).string()] = {read_whole_file(entry.path()), entry.last_write_time()};
  }
  return files;
}

// Each Codex thread's provider in its row, after checking that its rollout header names the same.
std::map<std::string, std::string> thread_providers(const fs::path& codex_home) {
  std::map<std::string, std::string> providers;
  if (!fs::exists(codex_home / "state_5.sqlite")) return providers;
  auto db = sqlite::Connection::open(codex_home / "state_5.sqlite", sqlite::OpenMode::read_only);
  EXPECT_TRUE(db.has_value());
  if (!db) return providers;
  auto rows = db->prepare("SELECT id, model_provider, rollout_path FROM threads ORDER BY id");
  EXPECT_TRUE(rows.has_value());
  if (!rows) return providers;
  const std::regex provider_pattern("\"model_provider\":\"([^\"]*)\"");
  while (true) {
    auto row = rows->step();
    EXPECT_TRUE(row.has_value());
    if (!row || !*row) break;
    const std::string id = sqlite::column_text(*rows, 0).value_or("");
    const std::string provider = sqlite::column_text(*rows, 1).value_or("");
    const std::string rollout = read_whole_file(sqlite::column_text(*rows, 2).value_or(""));
    const std::string header = rollout.substr(0, rollout.find('\n'));
    std::smatch found;
    EXPECT_TRUE(std::regex_search(header, found, provider_pattern)) << id;
    EXPECT_EQ(found[1].str(), provider) << "the rollout header of " << id << " and its row differ";
    providers[id] = provider;
  }
  return providers;
}

// The lock files and folders a killed run left beside the targets: each must belong to a process
// that is gone. WorkBuddy's is aged past its 30 seconds, as the time before a restart would.
std::vector<fs::path> stale_locks(const fs::path& home) {
  std::vector<fs::path> locks;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->path().filename().string().ends_with(".lock")) continue;
    locks.push_back(it->path());
    if (it->is_directory()) {
      it.disable_recursion_pending();
      fs::last_write_time(it->path(), fs::file_time_type::clock::now() - std::chrono::minutes(1));
    } else {
      const int pid = std::atoi(read_whole_file(it->path()).c_str());
      EXPECT_TRUE(pid > 0 && ::kill(pid, 0) != 0) << it->path() << " belongs to a running process";
    }
  }
  return locks;
}

struct MachineState {
  std::map<std::string, std::string> home;
  std::map<std::string, std::string> threads;
  std::uint64_t generation = 0;
  std::string revision;
};

struct Scenario {
  std::string name;
  std::string home;                  // one of agent_homes()
  std::vector<std::string> setup;    // actions run to the end first
  std::string action;                // the switch that is killed
  int threads = 0;                   // Codex threads with a session index and rollout files
};

class KillTable : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    const Scenario& scenario = GetParam();
    for (const auto& each : testing::agent_homes()) {
      if (each.name == scenario.home) home_ = each;
    }
    ASSERT_FALSE(home_.name.empty());
    machine_.emplace(home_.os);
    testing::lay_out(*machine_, home_);
    if (scenario.threads > 0) {
      velquor::testing::CodexHome codex(machine_->home() / ".codex");
      codex.use_codex_layout(16 * 1024);
      for (int i = 0; i < scenario.threads; ++i) {
        codex.add_thread(velquor::testing::codex_thread_id(i), i == scenario.threads - 1 ? "anthropic" : "openai");
      }
    }
    write_whole_file(machine_->root() / "catalog.json", testing::fixture_text("codex_catalog.json"));
    // Every run works at the same place: the record names the targets' paths.
    fs::copy(machine_->root(), work_root(), fs::copy_options::recursive);
    for (const auto& action : scenario.setup) {
      ASSERT_EQ(run_runner(work_root(), home_.agent, action).output, "ok") << action;
    }
    fs::rename(work_root(), scratch_.path() / "template");
    before_ = state_of(fresh_machine());

    // The switch run to its end gives the after state.
    ASSERT_EQ(run_runner(fresh_machine(), home_.agent, scenario.action).output, "ok");
    after_ = state_of(work_root());
    ASSERT_NE(after_.home, before_.home);
    ASSERT_EQ(after_.generation, before_.generation + 1);
  }

  fs::path work_root() const { return scratch_.path() / "work"; }

  // The machine as the setup left it, at the place where every run works.
  fs::path fresh_machine() {
    fs::remove_all(work_root());
    fs::copy(scratch_.path() / "template", work_root(), fs::copy_options::recursive);
    return work_root();
  }

  MachineState state_of(const fs::path& root) {
    MachineState state;
    state.revision = revision_of(root);
    state.home = home_files(root / "home");
    state.threads = thread_providers(root / "home/.codex");
    const auto store = kill_harness::machine_store(root);
    auto record = profile_store::load_stored(store, home_.agent);
    EXPECT_TRUE(record && *record);
    if (record && *record) {
      EXPECT_FALSE((*record)->pending) << "a pending record after a load";
      state.generation = (*record)->generation;
    }
    return state;
  }

  // A fresh load of the machine a kill left: the before or the after state, and a second load
  // that changes no byte and no file time.
  // The revision is over the files' paths, so each copy of the machine has its own.
  std::string revision_of(const fs::path& root) {
    const RunnerRun loaded = run_runner(root, home_.agent, "load");
    EXPECT_TRUE(loaded.output.starts_with("ok ")) << loaded.output;
    return loaded.output.substr(std::min<std::size_t>(3, loaded.output.size()));
  }

  void expect_whole(const fs::path& root, const std::string& revision_before, const std::string& what,
                    bool may_commit) {
    SCOPED_TRACE(what);
    (void)stale_locks(root / "home");
    const MachineState now = state_of(root);
    const bool committed = now.generation == after_.generation;
    const MachineState& wanted = committed ? after_ : before_;
    EXPECT_TRUE((may_commit && committed) || now.generation == before_.generation) << now.generation;
    EXPECT_EQ(now.home, wanted.home) << (committed ? "after" : "before") << " state expected";
    EXPECT_EQ(now.threads, wanted.threads);
    if (!committed) {
      EXPECT_EQ(now.revision, revision_before) << "the revision moved after a rollback";
    }
    const auto first = everything(root);
    const RunnerRun again = run_runner(root, home_.agent, "load");
    EXPECT_EQ(again.output, "ok " + now.revision);
    EXPECT_EQ(everything(root), first) << "a second load wrote";
    // A kill while no pending record is on disk (before it was saved, or after the commit or the
    // rollback was) leaves nothing to recover: a load takes no lock, so the dead run's lock files
    // stay. The next switch takes them over.
    if (!stale_locks(root / "home").empty()) {
      const std::string next = !committed ? GetParam().action : GetParam().action == "site" ? "original" : "site";
      EXPECT_EQ(run_runner(root, home_.agent, next).output, "ok") << "a stale lock blocked the switch";
      EXPECT_TRUE(stale_locks(root / "home").empty());
    }
  }

  testing::AgentHome home_;
  std::optional<testing::ProfileMachine> machine_;
  velquor::testing::TempFolder scratch_;
  MachineState before_;
  MachineState after_;
};

// How often a point may be reached in one run before the table stops looking further.
constexpr int max_occurrences = 40;

TEST_P(KillTable, EveryKillOfTheSwitchLeavesTheBeforeOrTheAfterState) {
  int kills = 0;
  for (const std::string& point : switch_points) {
    for (int occurrence = 1; occurrence <= max_occurrences; ++occurrence) {
      const std::string wanted = point + "#" + std::to_string(occurrence);
      const fs::path root = fresh_machine();
      const std::string revision = revision_of(root);
      const RunnerRun run = run_runner(root, home_.agent, GetParam().action, wanted);
      if (!run.killed) {
        EXPECT_EQ(run.output, "ok") << wanted;
        break;
      }
      ++kills;
      expect_whole(root, revision, "killed at " + wanted, true);
      if (HasFailure()) return;
    }
  }
  // The switch's own steps are always reached: a table with no kill proves nothing.
  EXPECT_GE(kills, 6);
}

TEST_P(KillTable, EveryKillOfTheRecoveryLeavesTheBeforeState) {
  int kills = 0;
  for (const std::string& point : recovery_points) {
    for (int occurrence = 1; occurrence <= max_occurrences; ++occurrence) {
      const std::string wanted = point + "#" + std::to_string(occurrence);
      // A switch killed right after its first file write leaves the recovery work to do.
      const fs::path root = fresh_machine();
      const std::string revision = revision_of(root);
      ASSERT_TRUE(run_runner(root, home_.agent, GetParam().action, "switch.after_write#1").killed);
      (void)stale_locks(root / "home");
      const RunnerRun run = run_runner(root, home_.agent, "load", wanted);
      if (!run.killed) {
        EXPECT_TRUE(run.output.starts_with("ok ")) << wanted << ": " << run.output;
        break;
      }
      ++kills;
      expect_whole(root, revision, "recovery killed at " + wanted, false);
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(kills, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, KillTable,
    ::testing::Values(Scenario{"codex_to_site", "codex", {"save"}, "site", 4},
                      Scenario{"codex_to_original", "codex", {"save", "site"}, "original", 4},
                      Scenario{"harness_to_site", "deepseek_harness", {"save"}, "site", 0},
                      Scenario{"harness_to_original", "deepseek_harness", {"save", "site"}, "original", 0},
                      Scenario{"workbuddy_to_site", "workbuddy", {"save"}, "site", 0},
                      Scenario{"claude_code_to_site", "claude_code", {"save"}, "site", 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velquor::profiles
