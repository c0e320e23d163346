#include "infrastructure/locks/lock_helper.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "infrastructure/locks/target_locks.hpp"
#include "infrastructure/locks/workbuddy_config_lock.hpp"

extern char** environ;

namespace velquor::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* action_variable = "VELQUOR_LOCK_HELPER_ACTION";
constexpr const char* target_variable = "VELQUOR_LOCK_HELPER_TARGET";
constexpr const char* control_variable = "VELQUOR_LOCK_HELPER_CONTROL";

void touch(const fs::path& path) { std::ofstream(path).put('x'); }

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
      if (static_cast<HelperAction>(action) == HelperAction::hold_workbuddy_until_killed) {
        while (true) std::this_thread::sleep_for(1s);
      }
      wait_for_file(control / "stop", 30s);
      lock->release();
      return 0;
    }
    case HelperAction::hold_targets:
    case HelperAction::abandon_targets: {
      const std::vector<std::string> targets{target};
      auto lock = locks::acquire_target_locks(targets);
      if (!lock) return 3;
      if (static_cast<HelperAction>(action) == HelperAction::abandon_targets) std::_Exit(0);  // no release
      touch(control / "ready");
      wait_for_file(control / "stop", 30s);
      lock->release();
      return 0;
    }
  }
  return 2;
}

// In a helper process the work happens before the tests' main starts.
const bool helper_done = [] {
  const char* action = std::getenv(action_variable);
  if (action == nullptr) return false;
  std::_Exit(run_helper(std::atoi(action), std::getenv(target_variable), std::getenv(control_variable)));
}();

}  // namespace

LockHelper::LockHelper(HelperAction action, const fs::path& target) {
  control_ = control_folder_.path();
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> variables = {std::string(action_variable) + "=" + std::to_string(static_cast<int>(action)),
                                        std::string(target_variable) + "=" + target.string(),
                                        std::string(control_variable) + "=" + control_.string()};
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  for (std::string& variable : variables) env.push_back(variable.data());
  env.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) {
    throw std::runtime_error("cannot start the lock helper");
  }
  alive_ = true;
  if (action != HelperAction::abandon_targets) wait_for_file(control_ / "ready", 10s);
}

LockHelper::~LockHelper() {
  if (alive_) kill();
}

bool LockHelper::holds() const { return fs::exists(control_ / "ready"); }

int LockHelper::stop() {
  touch(control_ / "stop");
  return wait();
}

void LockHelper::kill() {
  ::kill(pid_, SIGKILL);
  wait();
}

int LockHelper::wait() {
  if (!alive_) return exit_code_;
  int status = 0;
  if (::waitpid(pid_, &status, 0) == pid_) {
    alive_ = false;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return exit_code_;
}

}  // namespace velquor::testing
