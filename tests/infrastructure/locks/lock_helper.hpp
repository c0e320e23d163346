#pragma once
// A second process for the lock tests: this test program started again, which takes a lock with
// the real lock code and then holds it, abandons it, or waits to be killed, as asked.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/files/temp_folder.hpp"

namespace velquor::testing {

enum class HelperAction {
  hold_workbuddy,        // takes the WorkBuddy lock, holds it until told to stop, releases it
  hold_workbuddy_until_killed,
  hold_targets,          // takes the target lock, holds it until told to stop, releases it
  abandon_targets,       // takes the target lock and ends without releasing it
};

class LockHelper {
 public:
  // Starts the helper on `target`; returns once it holds the lock (or has ended).
  LockHelper(HelperAction action, const std::filesystem::path& target);
  ~LockHelper();
  LockHelper(const LockHelper&) = delete;
  LockHelper& operator=(const LockHelper&) = delete;

  // The helper's process id, also after it has ended.
  pid_t pid() const { return pid_; }
  bool holds() const;
  // Tells a holding helper to release and waits for it; answers its exit code.
  int stop();
  // Ends the helper at once, as a crash would.
  void kill();
  // Waits for the helper to end on its own; answers its exit code.
  int wait();

 private:
  TempFolder control_folder_;  // where the helper says it holds and is told to stop
  std::filesystem::path control_;
  pid_t pid_ = -1;
  bool alive_ = false;
  int exit_code_ = -1;
};

}  // namespace velquor::testing
