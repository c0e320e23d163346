#pragma once
// A second process for the lock tests: this test program started again, which takes a lock with
// the real lock code (the target locks, WorkBuddy's, the private store's) and then holds it,
// abandons it, or waits to be killed, as asked.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/temp_folder.hpp"

namespace velquor::testing {

enum class HelperAction {
  hold_workbuddy,        // takes the WorkBuddy lock, holds it until told to stop, releases it
  hold_workbuddy_until_killed,
  hold_targets,          // takes the target lock, holds it until told to stop, releases it
  abandon_targets,       // takes the target lock and ends without releasing it
  hold_store_until_killed,  // takes the private store's lock (the target is the store's folder)
};

// The variables that tell a started test program to be a helper.
inline constexpr const char* action_variable = "VELQUOR_LOCK_HELPER_ACTION";
inline constexpr const char* target_variable = "VELQUOR_LOCK_HELPER_TARGET";
inline constexpr const char* control_variable = "VELQUOR_LOCK_HELPER_CONTROL";

class LockHelper {
 public:
  // Starts the helper on `target`; returns once it holds the lock (or has ended).
  LockHelper(HelperAction action, const std::filesystem::path& target);
  ~LockHelper();
  LockHelper(const LockHelper&) = delete;
  LockHelper& operator=(const LockHelper&) = delete;

  // The helper's process id, also after it has ended.
  std::uint32_t pid() const { return pid_; }
  bool holds() const;
  // Tells a holding helper to release and waits for it; answers its exit code.
  int stop();
  // Ends the helper at once, as a crash would.
  void kill();
  // Waits for the helper to end on its own; answers its exit code.
  int wait();

 private:
  // "NAME=value" for each variable the helper reads.
  std::vector<std::string> variables(HelperAction action, const std::filesystem::path& target) const;
  void wait_until_ready(HelperAction action) const;

  TempFolder control_folder_;  // where the helper says it holds and is told to stop
  std::filesystem::path control_;
  std::uint32_t pid_ = 0;
  void* process_ = nullptr;  // Windows: the helper's process handle
  bool alive_ = false;
  int exit_code_ = -1;
};

}  // namespace velquor::testing
