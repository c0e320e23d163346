/*
 * Runs inside a helper copy of the test program: a static initializer reads the helper variables
 * before main. If they are set, it takes the requested lock with the real lock code, reports
 * through files in the control folder and exits with the result. The parent side builds those
 * variables and watches the same folder. A "ready" file means the lock is held, and a "stop" file
 * asks the helper to release. Exit code 3 means the lock was not taken, 2 an unknown action.
 */
#include "infrastructure/locks/lock_helper.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "infrastructure/locks/target_locks.hpp"
#include "infrastructure/locks/workbuddy_config_lock.hpp"
#include "infrastructure/profile_store/private_store.hpp"

namespace velquor::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void touch(const fs::path& path) { std::ofstream(path).put('x'); }

// Polls every 5 ms and answers false once the limit has passed. The callers here ignore the
// answer, so a timeout simply carries on.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

int run_helper(int action, const std::string& target, const fs::path& control) {
  switch (static_cast<HelperAction>(action)) {
    case HelperAction::hold_workbuddy:
    case HelperAction::hold_workbuddy_until_killed: {
      auto lock = locks::lock_workbuddy_config(target);
      if (!lock) return 3;
      touch(control / "ready");
      // This variant never releases, so its lock stays behind when the process is killed, as after
      // a crash.
      if (static_cast<HelperAction>(action) == HelperAction::hold_workbuddy_until_killed) {
        while (true) std::this_thread::sleep_for(1s);
      }
      // Releases after the stop file appears or after 30 s, whichever comes first.
      wait_for_file(control / "stop", 30s);
      lock->release();
      return 0;
    }
    case HelperAction::hold_targets:
    case HelperAction::abandon_targets: {
      const std::vector<std::string> targets{target};
      auto lock = locks::acquire_target_locks(targets);
      if (!lock) return 3;
      // _Exit runs no destructors, so the lock file keeps this helper's id after it ends. No ready
      // file is written for this action.
      if (static_cast<HelperAction>(action) == HelperAction::abandon_targets) std::_Exit(0);  // no release
      touch(control / "ready");
      wait_for_file(control / "stop", 30s);
      lock->release();
      return 0;
    }
    case HelperAction::hold_store_until_killed: {
      // Here the target is the store's folder.
      auto lock = profile_store::acquire_store_lock(profile_store::PrivateStore{target, nullptr});
      if (!lock) return 3;
      touch(control / "ready");
      while (true) std::this_thread::sleep_for(1s);
    }
  }
  return 2;
}

// In a helper process the work happens before the tests' main starts.
const bool helper_done = [] {
  // Unset in an ordinary test run, so the tests' main runs as usual.
  const char* action = std::getenv(action_variable);
  if (action == nullptr) return false;
  // _Exit keeps the helper from ever reaching the tests' main.
  std::_Exit(run_helper(std::atoi(action), std::getenv(target_variable), std::getenv(control_variable)));
}();

}  // namespace

// control_ must already be set, since it is the third value.
std::vector<std::string> LockHelper::variables(HelperAction action, const fs::path& target) const {
  return {std::string(action_variable) + "=" + std::to_string(static_cast<int>(action)),
          std::string(target_variable) + "=" + target.string(), std::string(control_variable) + "=" + control_.string()};
}

void LockHelper::wait_until_ready(HelperAction action) const {
  // An abandoning helper writes no ready file, so waiting would only run out the 10 s; callers
  // wait for its exit instead.
  if (action != HelperAction::abandon_targets) wait_for_file(control_ / "ready", 10s);
}

// The ready file is never removed, so this stays true after the helper has released or ended.
bool LockHelper::holds() const { return fs::exists(control_ / "ready"); }

int LockHelper::stop() {
  touch(control_ / "stop");
  return wait();
}

}  // namespace velquor::testing
