/*
 * Takes and gives back lock files beside the files they guard, each created only when absent and
 * holding "<pid>\n" of its owner. acquire_target_locks maps every target to its lock subject and
 * lock file, creates the folder, then creates the lock, falling back once to remove_stale when the
 * file already exists. The TargetLocks it returns records the paths taken in order, and release
 * deletes only those that still hold this process's id, so a lock another process took over is
 * left alone.
 */
#include "infrastructure/locks/target_locks.hpp"

#include "infrastructure/locks/lock_errors.hpp"
#include "platform/process_id.hpp"

namespace velquor::locks {

namespace {

// Every lock made by acquire_target_locks uses the running platform's path rules.
constexpr paths::PathStyle style = paths::native_path_style();
// Far more than "<pid>\n" of any process; a longer file is not a lock file of this format.
constexpr std::size_t lock_read_limit = 64;

// The process id of a lock file in exactly the "<pid>\n" format.
std::optional<std::uint32_t> recorded_owner(std::string_view content) {
  // At least one digit and the line feed: "\n" alone or a file without a final line feed is
  // rejected. Leading zeros pass, so "007\n" reads as 7.
  if (content.size() < 2 || content.back() != '\n') return std::nullopt;
  content.remove_suffix(1);
  std::uint64_t value = 0;
  for (char c : content) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value never exceeds UINT32_MAX before the next multiply and the
    // 64-bit arithmetic cannot wrap: "4294967296\n" is rejected at its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Removes a lock file whose owner has ended. It is first moved aside and read again there, so a
// lock that another process took in the meantime is put back instead of deleted.
bool remove_stale(const files::FileSystem& fs, const std::string& lock) {
  const auto content = files::read_at_most(fs, files::path_from_utf8(lock), lock_read_limit);
  if (!content) return false;
  const auto owner = recorded_owner(*content);
  // A lock recorded with this process's own id is not removed, so a second take of the same lock
  // by this process fails as busy.
  if (!owner || *owner == platform::current_process_id() || platform::process_is_running(*owner)) return false;

  // The aside name carries this process's id, so two processes clearing the same stale lock use
  // different names.
  const std::string aside = lock + ".stale-" + std::to_string(platform::current_process_id());
  (void)fs.remove_file(files::path_from_utf8(aside));  // left by an earlier process with this id
  // Fails when the lock is already gone or moved by another process; the caller then reports busy.
  if (!fs.rename_no_replace(files::path_from_utf8(lock), files::path_from_utf8(aside))) return false;
  const auto moved = files::read_at_most(fs, files::path_from_utf8(aside), lock_read_limit);
  // Unchanged content shows it is still the stale file that was read; different content means
  // another process created a lock between the read and the move, so it is moved back.
  if (moved && *moved == *content) return fs.remove_file(files::path_from_utf8(aside)).has_value();
  (void)fs.rename_no_replace(files::path_from_utf8(aside), files::path_from_utf8(lock));
  return false;
}

bool create_lock(const files::FileSystem& fs, const std::string& lock) {
  const std::string content = lock_file_content(platform::current_process_id());
  // create_file_with fails when the file exists, which is how a held lock is detected.
  if (files::create_file_with(fs, files::path_from_utf8(lock), content)) return true;
  // Only one retry: when the stale lock is cleared but another process creates the file first,
  // this create fails and the target is busy.
  return remove_stale(fs, lock) && files::create_file_with(fs, files::path_from_utf8(lock), content).has_value();
}

}  // namespace

// Example: ".../profiles/work/cordis.patch.yml" gives ".../profiles/work/package.json"; the same
// file name under a folder whose parent is not "profiles" is its own subject.
std::string lock_subject(paths::PathStyle path_style, std::string_view target) {
  const auto folder = paths::parent_path(path_style, target);
  if (folder && paths::file_name(path_style, target) == "cordis.patch.yml") {
    const auto profiles = paths::parent_path(path_style, *folder);
    if (profiles && paths::file_name(path_style, *profiles) == "profiles") {
      return paths::join_path(path_style, *folder, "package.json");
    }
  }
  return std::string(target);
}

std::optional<std::string> target_lock_file(paths::PathStyle path_style, std::string_view target) {
  const std::string subject = lock_subject(path_style, target);
  const auto folder = paths::parent_path(path_style, subject);
  const auto name = paths::file_name(path_style, subject);
  if (!folder || !name) return std::nullopt;
  return paths::join_path(path_style, *folder, std::string(*name) + ".lock");
}

std::string lock_file_content(std::uint32_t process_id) { return std::to_string(process_id) + "\n"; }

// Two targets with the same lock file, such as a profile's cordis.patch.yml and its package.json,
// make the whole call busy, since the second create finds this process's own lock.
Result<TargetLocks> acquire_target_locks(std::span<const std::string> targets, const files::FileSystem& fs) {
  TargetLocks held(fs);
  for (const std::string& target : targets) {
    const std::string subject = lock_subject(style, target);
    const auto folder = paths::parent_path(style, subject);
    const std::optional<std::string> lock = target_lock_file(style, target);
    if (!folder || !lock || !files::create_directories(fs, files::path_from_utf8(*folder), files::Visibility::system_default) || !create_lock(fs, *lock)) {
      // Deletes the locks this call took so far, all of them still holding this process's id.
      held.release();
      return fail(harness_config_busy());
    }
    // Recorded only after creation succeeded, so release never deletes a lock this call did not
    // create.
    held.paths_.push_back(*lock);
  }
  return held;
}

TargetLocks::TargetLocks(TargetLocks&& other) noexcept
    : fs_(other.fs_), paths_(std::move(other.paths_)), released_(other.released_) {
  // Marks the moved-from object released, so its destructor deletes nothing the new owner now
  // holds.
  other.released_ = true;
}

TargetLocks& TargetLocks::operator=(TargetLocks&& other) noexcept {
  if (this != &other) {
    // Locks held here are given back before the other object's list replaces them.
    release();
    fs_ = other.fs_;
    paths_ = std::move(other.paths_);
    released_ = other.released_;
    other.released_ = true;
  }
  return *this;
}

TargetLocks::~TargetLocks() { release(); }

void TargetLocks::release() {
  if (released_) return;
  released_ = true;
  const std::string mine = lock_file_content(platform::current_process_id());
  for (const std::string& lock : paths_) {
    const auto content = files::read_at_most(*fs_, files::path_from_utf8(lock), lock_read_limit);
    // A lock that a stale sweep removed and another process recreated holds their id and stays;
    // read failures leave the file too.
    if (content && *content == mine) (void)fs_->remove_file(files::path_from_utf8(lock));
  }
}

void release_target_locks(TargetLocks& locks) { locks.release(); }

}  // namespace velquor::locks
