// Starting, killing and reaping the lock helper on POSIX.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "infrastructure/locks/lock_helper.hpp"

extern char** environ;

namespace velquor::testing {

LockHelper::LockHelper(HelperAction action, const std::filesystem::path& target) {
  control_ = control_folder_.path();
  // Restarts this same executable, found through /proc/self/exe.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> added = variables(action, target);
  std::vector<char*> env;
  // The child gets the parent's environment followed by the helper variables. The pointers into
  // added stay valid because added lives until the constructor ends.
  for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  for (std::string& variable : added) env.push_back(variable.data());
  env.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) {
    throw std::runtime_error("cannot start the lock helper");
  }
  pid_ = static_cast<std::uint32_t>(pid);
  alive_ = true;
  // Blocks until the helper reports ready, except for abandon_targets.
  wait_until_ready(action);
}

LockHelper::~LockHelper() {
  if (alive_) kill();
}

void LockHelper::kill() {
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
  wait();
}

int LockHelper::wait() {
  if (!alive_) return exit_code_;
  int status = 0;
  if (::waitpid(static_cast<pid_t>(pid_), &status, 0) == static_cast<pid_t>(pid_)) {
    alive_ = false;
    // A helper ended by a signal, as kill() does with SIGKILL, has no exit status, so its code
    // becomes -1. If waitpid fails, alive_ stays true.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return exit_code_;
}

}  // namespace velquor::testing
