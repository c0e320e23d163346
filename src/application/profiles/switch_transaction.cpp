/*
 * Carries out a planned switch write-ahead and rolls it back from the same record when it fails.
 * run_switch_transaction adjusts the Codex provider, refuses duplicate targets, takes the target
 * locks, re-checks every file's stamp, backs up session state and saves the loaded record with a
 * pending step holding before texts, after texts, the commit record and the session plan.
 * commit_pending_switch then moves the sessions, writes each changed file after fresh stamp and
 * lock checks, verifies it by reading it back, and saves the commit record last. On failure
 * recover_pending_switch undoes the sessions, restores the before texts and saves the record
 * without the pending step.
 */
#include "application/profiles/switch_transaction.hpp"

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "application/profiles/site_connection.hpp"
#include "infrastructure/codex_sessions/session_apply.hpp"
#include "infrastructure/codex_sessions/session_backup.hpp"
#include "infrastructure/locks/target_locks.hpp"
#include "infrastructure/locks/workbuddy_config_lock.hpp"
#include "platform/crash_point.hpp"

namespace velquor::profiles {

namespace {

using codex_sessions::Journal;

// The lock files of WorkBuddy and DeepSeek Harness, held from before the re-read until the end.
class TargetGuard {
 public:
  // Only WorkBuddy (one lock keyed on its first target) and DeepSeek Harness (a lock set over
  // every target path) are locked; any other agent gets a guard that checks and releases nothing.
  static Result<TargetGuard> take(AgentId agent, const std::vector<RawFile>& files) {
    TargetGuard guard;
    if (agent == AgentId::workbuddy && !files.empty()) {
      guard.workbuddy_.emplace(TRY(locks::lock_workbuddy_config(files[0].path)));
    } else if (agent == AgentId::deepseek_harness) {
      std::vector<std::string> paths;
      for (const RawFile& file : files) paths.push_back(file.path);
      guard.harness_.emplace(TRY(locks::acquire_target_locks(paths)));
    }
    return guard;
  }
  // A WorkBuddy lock whose folder was taken over is no protection: stop before writing.
  Status check() const { return workbuddy_ ? workbuddy_->check_held() : Status(); }
  // Declaring the move constructor leaves the guard movable but not copyable, so take can return
  // it inside a Result.
  TargetGuard(TargetGuard&&) noexcept = default;
  // take fills at most one of the two, so each guard releases only what it took.
  ~TargetGuard() {
    if (harness_) locks::release_target_locks(*harness_);
    if (workbuddy_) locks::release_workbuddy_lock(*workbuddy_);
  }

 private:
  TargetGuard() = default;
  std::optional<locks::WorkbuddyConfigLock> workbuddy_;
  std::optional<locks::TargetLocks> harness_;
};

Status save_unless_legacy(const ProfileContext& context, AgentId agent, const Stored& record) {
  // A legacy backup blocks every save made through here, whether pending, committed or recovered,
  // with BACKUP_MIGRATION_REQUIRED.
  if (TRY(profile_store::backup_state(context.store, agent))) {
    return fail("BACKUP_MIGRATION_REQUIRED", "请先迁移旧版备份，再保存或切换；当前配置可以直接查看。", true);
  }
  return profile_store::save_stored(context.store, agent, record);
}

// The planned config.toml must name the provider the sessions move to; on the way back, an
// original configuration that names no site connection is made to name it.
Status adjust_codex_provider(AgentId agent, const Stored& commit, std::vector<RawFile>& after, const Journal& plan) {
  // Switching back (no `applied` in the commit): a config that already names a site connection is
  // left alone; otherwise config.toml, read as empty text when missing, is rewritten to select the
  // provider the sessions move to.
  if (!commit.applied) {
    if (TRY(read_site_connection(agent, after))) return {};
    if (after.empty()) return {};
    after[0].text = TRY(adapters::retarget_codex_provider(after[0].text.value_or(""), plan.provider));
    return {};
  }
  // Switching to a site: the planned config.toml must already select plan.provider; any other
  // value is a conflict, not a silent mismatch between sessions and config.
  const json::Value config = TRY(parse_target_at(after, 0));
  const json::Value provider = adapters::active_profile_value(config, "model_provider");
  if (!provider.is_string() || provider.as_string() != plan.provider) return fail(profile_conflict());
  return {};
}

// Two targets that are one file would be written twice and verified against the wrong text.
Status distinct_targets(const std::vector<RawFile>& files) {
  // Every pair is compared once, for example 10 comparisons for five targets.
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (same_path(files[i].path, files[j].path)) return fail(profile_conflict());
    }
  }
  return {};
}

Status commit_pending_switch(const ProfileContext& context, AgentId agent, const TargetGuard& guard,
                             const std::optional<Journal>& sessions, const std::vector<RawFile>& current,
                             const std::vector<RawFile>& after, const Stored& commit) {
  // Sessions move before any file, so a failed write finds them moved and the rollback undoes them
  // from the pending step.
  if (sessions) {
    TRY(codex_sessions::apply_session_routes(*sessions, false));
    platform::crash_point("switch.after_session_apply");
  }
  // Only positions present in both lists are considered.
  const std::size_t count = std::min(current.size(), after.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Positions whose text does not change are neither re-read nor written.
    if (same_text(current[i], after[i])) continue;
    const RawFile now = TRY(read_raw_file(*context.file_system, current[i].path));
    // The stamp must still match what was read before the pending save; an edit made in between
    // stops the switch before this file is written.
    if (now.stamp != current[i].stamp) return fail(profile_conflict());
    // The lock is checked before each write, not once for the whole loop.
    TRY(guard.check());
    platform::crash_point("switch.before_write");
    TRY(write_raw_file(*context.file_system, after[i]));
    platform::crash_point("switch.after_write");
    const RawFile written = TRY(read_raw_file(*context.file_system, after[i].path));
    // The whole text is compared as read_raw_file returns it, byte order mark included.
    if (written.text != after[i].text) return fail("WRITE_VERIFY_FAILED", "配置写入后的校验失败。", true);
  }
  // The commit record replaces the pending one only after every changed file is written and
  // verified.
  TRY(save_unless_legacy(context, agent, commit));
  platform::crash_point("switch.after_commit_save");
  return {};
}

AppError recovery_conflict() {
  return make_app_error("RECOVERY_CONFLICT", "上次切换未完成，且配置已被外部修改。恢复记录已保留，请检查配置原文。",
                        true);
}

}  // namespace

Status run_switch_transaction(ProfileContext& context, AgentId agent, const Stored& loaded, const Stored& commit,
                              const std::vector<RawFile>& current, std::vector<RawFile> after,
                              const std::optional<Journal>& sessions) {
  // The provider is adjusted only when the session plan manages threads; a plan with zero managed
  // threads is still backed up and applied below.
  if (sessions && sessions->managed_threads != 0) TRY(adjust_codex_provider(agent, commit, after, *sessions));
  // Duplicate targets are refused before any lock is taken or anything is saved.
  TRY(distinct_targets(current));

  const TargetGuard guard = TRY(TargetGuard::take(agent, current));
  platform::crash_point("switch.after_locks");

  // The pending step is attached to a copy of the loaded record, so a completed rollback ends with
  // the loaded record, not the commit.
  Stored recorded = profile_store::clone_stored(loaded);
  recorded.pending = profile_store::Pending{current, after, profile_store::StoredBox(profile_store::clone_stored(commit)),
                                            sessions ? std::optional<Journal>(profile_store::clone_journal(*sessions))
                                                     : std::nullopt};

  // Re-read under the locks: a file changed between loading and locking is a conflict while
  // nothing has been written yet.
  for (const RawFile& file : current) {
    const RawFile now = TRY(read_raw_file(*context.file_system, file.path));
    if (now.stamp != file.stamp) return fail(profile_conflict());
  }
  platform::crash_point("switch.after_reread");

  if (sessions) {
    // Session state is backed up before the pending record is saved, so any saved pending step
    // that names sessions has a backup behind it.
    TRY(codex_sessions::backup_session_state(*sessions));
    platform::crash_point("switch.after_session_backup");
  }
  // After this save any failure leaves a pending step on disk, which lets a later operation finish
  // the rollback.
  TRY(save_unless_legacy(context, agent, recorded));
  platform::crash_point("switch.after_pending_save");

  auto committed = commit_pending_switch(context, agent, guard, sessions, current, after, commit);
  if (committed) return {};
  // Immediate rollback from the in-memory `recorded`; when it succeeds the original error is
  // returned, otherwise PARTIAL_WRITE and the pending step stays on disk.
  if (recover_pending_switch(context, agent, recorded)) return fail(std::move(committed.error()));
  return fail("PARTIAL_WRITE",
              "配置未全部完成，自动恢复被文件变动或权限问题阻止。已保留恢复记录，请关闭占用文件的程序后重新检测。", true);
}

Status recover_pending_switch(ProfileContext& context, AgentId agent, Stored& record) {
  if (!record.pending) return {};
  const profile_store::Pending pending = profile_store::clone_pending(*record.pending);
  // Positions past the shorter list are ignored, the same bound commit_pending_switch writes
  // within.
  const std::size_t count = std::min(pending.before.size(), pending.after.size());

  // Every changed file must hold its before or its after text before anything is put back.
  for (std::size_t i = 0; i < count; ++i) {
    if (same_text(pending.before[i], pending.after[i])) continue;
    const RawFile now = TRY(read_raw_file(*context.file_system, pending.before[i].path));
    // Before means the file was never written and after means it was; any other text is an outside
    // edit, and recovery stops before touching sessions or files.
    if (now.text != pending.before[i].text && now.text != pending.after[i].text) return fail(recovery_conflict());
  }
  platform::crash_point("recovery.after_check");

  if (pending.sessions) {
    // The second argument true undoes the sessions, before the files are restored, the reverse of
    // the forward order.
    TRY(codex_sessions::apply_session_routes(*pending.sessions, true));
    platform::crash_point("recovery.after_session_undo");
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (same_text(pending.before[i], pending.after[i])) continue;
    const RawFile now = TRY(read_raw_file(*context.file_system, pending.before[i].path));
    // A file already at its before text is skipped, so running recovery again after an
    // interruption writes nothing twice.
    if (now.text == pending.before[i].text) continue;
    // Checked again right before the write: an edit made since the check is never overwritten.
    if (now.text != pending.after[i].text) return fail(recovery_conflict());
    TRY(write_raw_file(*context.file_system, pending.before[i]));
    platform::crash_point("recovery.after_restore");
  }

  // The caller's record is replaced only after the save succeeds, so on failure it still holds the
  // pending step.
  Stored restored = profile_store::clone_stored(record);
  restored.pending.reset();
  platform::crash_point("recovery.before_save");
  TRY(save_unless_legacy(context, agent, restored));
  record = std::move(restored);
  return {};
}

Status recover_with_target_locks(ProfileContext& context, AgentId agent, Stored& record) {
  if (!record.pending) return {};
  // The paths the switch recorded, not the ones resolved now: those are the files it wrote.
  const TargetGuard guard = TRY(TargetGuard::take(agent, record.pending->before));
  // The locks are held through the whole recovery and released when `guard` leaves scope.
  return recover_pending_switch(context, agent, record);
}

}  // namespace velquor::profiles
