#include "infrastructure/codex_sessions/session_backup.hpp"

#include "core/uuid.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_index.hpp"
#include "infrastructure/codex_sessions/session_locations.hpp"
#include "infrastructure/sqlite/backup.hpp"
#include "infrastructure/config_writer/write_atomic.hpp"
#include "platform/random.hpp"

namespace velquor::codex_sessions {

namespace {

std::function<void()>& step_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void set_backup_step_hook_for_testing(std::function<void()> hook) { step_hook() = std::move(hook); }

Status backup_session_state(const Journal& journal, const files::FileSystem& fs) {
  if (!has_work(journal)) return {};

  auto name = new_uuid_v4(platform::system_random());
  if (!name) return session_failure(SessionFailure::backup_folder);
  const std::filesystem::path index_home = index_folder(journal);
  const std::filesystem::path folder = index_home / backups_folder_name / *name;
  // The copy holds the user's conversation index: readable by the owner only.
  if (!files::create_directories(fs, folder, files::Visibility::owner_only)) {
    return session_failure(SessionFailure::backup_folder);
  }

  // No busy time-out: the copy gives up at once rather than wait on Codex.
  auto index = sqlite::Connection::open(index_path(index_home), sqlite::OpenMode::read_only);
  if (!index) return session_failure();
  sqlite::BackupOptions options;
  options.pages_per_step = 100;
  options.after_step = step_hook();
  if (!sqlite::backup_database(*index, "main", folder / "state.sqlite", options)) {
    return session_failure(SessionFailure::online_backup);
  }

  const std::string metadata = TRY(write_journal_compact(journal));
  // The metadata file is written as the store writes its files, with the same errors.
  return config_writer::write_atomic(folder / "metadata.json", metadata, fs);
}

}  // namespace velquor::codex_sessions
