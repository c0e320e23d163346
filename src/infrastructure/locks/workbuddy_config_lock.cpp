#include "infrastructure/locks/workbuddy_config_lock.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/paths/path_text.hpp"
#include "infrastructure/locks/lock_errors.hpp"
#include "platform/clock.hpp"
#include "platform/process_id.hpp"

namespace velquor::locks {

struct WorkbuddyConfigLock::State {
  State(const files::FileSystem& file_system, std::string directory, files::FileIdentity created,
        std::chrono::milliseconds interval)
      : fs(file_system), path(std::move(directory)), identity(created), refresh_interval(interval) {}

  const files::FileSystem& fs;
  std::string path;
  // The directory this guard created. Once another writer has taken the lock over (after our
  // refresh failed, or while this process was suspended for 30 seconds), the directory at the
  // path is theirs: it is neither refreshed nor removed by this guard.
  files::FileIdentity identity;
  std::chrono::milliseconds refresh_interval;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::atomic<bool> refresh_failed{false};
  std::jthread refresher;  // last, so it stops before the rest goes

  bool still_ours() const {
    const auto status = fs.status(files::path_from_utf8(path), files::Links::no_follow);
    return status && status->type == files::FileType::directory && !status->name_surrogate &&
           status->identity == identity;
  }

  void refresh(std::stop_token stop) {
    std::unique_lock guard(mutex);
    while (true) {
      wake.wait_for(guard, stop, refresh_interval, [] { return false; });
      if (stop.stop_requested()) return;
      if (!still_ours() ||
          !fs.set_modified_time(files::path_from_utf8(path), files::file_time_of(platform::system_clocks().now()))) {
        refresh_failed = true;
        return;
      }
    }
  }
};

namespace {

constexpr paths::PathStyle style = paths::native_path_style();

// A real directory (not a link or junction) last modified at least 30 seconds ago.
bool is_abandoned(const files::FsResult<files::FileInfo>& status) {
  if (!status || status->type != files::FileType::directory || status->name_surrogate) return false;
  return platform::system_clocks().now() - files::system_time_of(status->modified) >= workbuddy_lock_abandoned_after;
}

// Removes an abandoned lock directory. The directory is first moved aside and looked at again
// there, so a writer that refreshed or took it in the meantime keeps it (it is moved back).
Status remove_abandoned(const files::FileSystem& fs, const std::string& lock) {
  auto listing = fs.list_directory(files::path_from_utf8(lock), 1);
  if (!listing || !listing->empty()) return fail(workbuddy_config_busy());
  const std::string aside = lock + ".abandoned-" + std::to_string(platform::current_process_id());
  (void)fs.remove_empty_directory(files::path_from_utf8(aside));  // left by an earlier process with this id
  if (!fs.rename_no_replace(files::path_from_utf8(lock), files::path_from_utf8(aside))) return fail(workbuddy_config_busy());
  if (is_abandoned(fs.status(files::path_from_utf8(aside), files::Links::no_follow)) && fs.remove_empty_directory(files::path_from_utf8(aside))) return {};
  (void)fs.rename_no_replace(files::path_from_utf8(aside), files::path_from_utf8(lock));
  return fail(workbuddy_config_busy());
}

}  // namespace

std::optional<std::string> workbuddy_lock_directory(paths::PathStyle path_style, std::string_view file) {
  const auto folder = paths::parent_path(path_style, file);
  const auto name = paths::file_name(path_style, file);
  if (!folder || !name) return std::nullopt;
  return paths::join_path(path_style, *folder, "." + paths::path_text(path_style, *name) + ".workbuddy.lock");
}

Result<WorkbuddyConfigLock> lock_workbuddy_config(std::string_view file, const files::FileSystem& fs,
                                                  std::chrono::milliseconds refresh_interval) {
  const auto folder = paths::parent_path(style, file);
  if (!folder) return fail(workbuddy_config_busy());
  if (!files::create_directories(fs, files::path_from_utf8(*folder), files::Visibility::system_default)) return fail(workbuddy_config_busy());
  const std::optional<std::string> lock = workbuddy_lock_directory(style, file);
  if (!lock) return fail(workbuddy_config_busy());

  if (is_abandoned(fs.status(files::path_from_utf8(*lock), files::Links::no_follow))) {
    if (Status removed = remove_abandoned(fs, *lock); !removed) return fail(removed.error());
  }
  if (!fs.create_directory(files::path_from_utf8(*lock), files::Visibility::system_default)) return fail(workbuddy_config_busy());
  const auto created = fs.status(files::path_from_utf8(*lock), files::Links::no_follow);
  if (!created) {
    (void)fs.remove_empty_directory(files::path_from_utf8(*lock));
    return fail(workbuddy_config_busy());
  }

  auto state = std::make_unique<WorkbuddyConfigLock::State>(fs, *lock, created->identity, refresh_interval);
  try {
    WorkbuddyConfigLock::State* shared = state.get();
    state->refresher = std::jthread([shared](std::stop_token stop) { shared->refresh(std::move(stop)); });
  } catch (const std::system_error&) {
    // A lock that cannot be kept fresh would be taken over under the writer: give it back.
    (void)fs.remove_empty_directory(files::path_from_utf8(*lock));
    return fail(workbuddy_config_busy());
  }
  return WorkbuddyConfigLock(std::move(state));
}

WorkbuddyConfigLock::WorkbuddyConfigLock(std::unique_ptr<State> state) : state_(std::move(state)) {}
WorkbuddyConfigLock::WorkbuddyConfigLock(WorkbuddyConfigLock&&) noexcept = default;

WorkbuddyConfigLock& WorkbuddyConfigLock::operator=(WorkbuddyConfigLock&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

WorkbuddyConfigLock::~WorkbuddyConfigLock() { release(); }

const std::string& WorkbuddyConfigLock::lock_directory() const {
  static const std::string released;
  return state_ ? state_->path : released;
}

Status WorkbuddyConfigLock::check_held() const {
  if (!state_ || state_->refresh_failed || !state_->still_ours()) return fail(workbuddy_config_busy());
  return {};
}

void WorkbuddyConfigLock::release() {
  if (!state_) return;
  state_->refresher.request_stop();
  if (state_->refresher.joinable()) state_->refresher.join();
  if (state_->still_ours()) (void)state_->fs.remove_empty_directory(files::path_from_utf8(state_->path));
  state_.reset();
}

void release_workbuddy_lock(WorkbuddyConfigLock& lock) { lock.release(); }

}  // namespace velquor::locks
