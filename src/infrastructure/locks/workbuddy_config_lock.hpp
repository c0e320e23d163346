#pragma once
// The guard Velquor holds while it writes WorkBuddy's models.json: a lock directory beside the
// file (.models.json.workbuddy.lock), the convention WorkBuddy itself follows. While held, a
// thread of its own touches the directory every 2 seconds; a directory left untouched for 30
// seconds counts as abandoned and is taken over.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/paths/path_rules.hpp"
#include "core/result.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::locks {

inline constexpr std::chrono::seconds workbuddy_lock_refresh_interval{2};
inline constexpr std::chrono::seconds workbuddy_lock_abandoned_after{30};

// The lock directory of a file: its folder + "." + its name (as UTF-8 text) + ".workbuddy.lock";
// nothing when the path has no folder or no name.
std::optional<std::string> workbuddy_lock_directory(paths::PathStyle style, std::string_view file);

class WorkbuddyConfigLock {
 public:
  WorkbuddyConfigLock(WorkbuddyConfigLock&&) noexcept;
  WorkbuddyConfigLock& operator=(WorkbuddyConfigLock&&) noexcept;
  ~WorkbuddyConfigLock();

  const std::string& lock_directory() const;

  // Busy once the refresh has failed (the directory was removed, say) or the directory at the
  // path is no longer the one this guard created: the lock may then age or has been taken over,
  // so a holder checks this before it writes.
  Status check_held() const;

  // Stops the refresh and removes the directory when it is still the one this guard created,
  // ignoring errors; later calls do nothing.
  void release();

  struct State;

 private:
  friend Result<WorkbuddyConfigLock> lock_workbuddy_config(std::string_view, const files::FileSystem&,
                                                           std::chrono::milliseconds);
  explicit WorkbuddyConfigLock(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Creates the file's folder when missing, takes over an abandoned lock directory, then creates
// the lock directory; WORKBUDDY_CONFIG_BUSY on any failure. The directory is touched every
// `refresh_interval` while held (tests take a shorter one).
Result<WorkbuddyConfigLock> lock_workbuddy_config(
    std::string_view file, const files::FileSystem& fs = files::native_file_system(),
    std::chrono::milliseconds refresh_interval = workbuddy_lock_refresh_interval);

// Drops the guard: the same as its release().
void release_workbuddy_lock(WorkbuddyConfigLock& lock);

}  // namespace velquor::locks
