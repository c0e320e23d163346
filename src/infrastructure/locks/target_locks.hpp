#pragma once
// The lock files Velquor takes beside each DeepSeek Harness file before it writes them: the
// target's name + ".lock", created new and holding the owner's process id and a line feed, the
// format Harness's own writers share. A DeepSeek Harness profile's profiles/<name>/cordis.patch.yml
// is locked through package.json.lock in its folder.
//
// A lock file whose recorded process is no longer running is stale (its owner crashed): it is
// removed and taken, so a crash cannot leave the tool locked for good.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths/path_rules.hpp"
#include "core/result.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::locks {

// The file whose lock a target takes: the target itself, or package.json beside a profile's
// cordis.patch.yml (names compare exactly).
std::string lock_subject(paths::PathStyle style, std::string_view target);

// The lock file of a target; nothing when the subject has no folder or no name.
std::optional<std::string> target_lock_file(paths::PathStyle style, std::string_view target);

// The "<pid>\n" text of a lock file.
std::string lock_file_content(std::uint32_t process_id);

class TargetLocks {
 public:
  TargetLocks(TargetLocks&&) noexcept;
  TargetLocks& operator=(TargetLocks&&) noexcept;
  ~TargetLocks();

  // The lock files this process created, in the order they were taken.
  const std::vector<std::string>& paths() const { return paths_; }

  // Deletes each lock file that still holds this process's id; one that another process has taken
  // since stays. The list is kept; a second release changes nothing.
  void release();

 private:
  friend Result<TargetLocks> acquire_target_locks(std::span<const std::string>, const files::FileSystem&);
  explicit TargetLocks(const files::FileSystem& fs) : fs_(&fs) {}

  const files::FileSystem* fs_;
  std::vector<std::string> paths_;
  bool released_ = false;
};

// Locks every target in order; HARNESS_CONFIG_BUSY when any cannot be locked, after the locks
// this call took are released again.
Result<TargetLocks> acquire_target_locks(std::span<const std::string> targets,
                                         const files::FileSystem& fs = files::native_file_system());

void release_target_locks(TargetLocks& locks);

}  // namespace velquor::locks
