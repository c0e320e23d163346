/*
 * Implements the application's self-update and the agent update check. app_check_update claims
 * UpdatesState's busy flag, clears the remembered release, asks the feed through an Updater built
 * from the configuration, and stores any release it finds in pending_update. app_install_update
 * needs that remembered release with the requested version: it passes install_gate_job, then
 * downloads, verifies and installs on the blocking pool while sending progress through the page's
 * channel, and on success keeps both claims and asks for a restart. Every updater failure is
 * reported as UPDATE_FAILED.
 */
#include "desktop/commands/update_commands.hpp"

#include <cctype>
#include <memory>
#include <utility>

#include "build_settings.hpp"
#include "core/busy_flag.hpp"
#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "core/contract/profile_payloads.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/commands/progress_throttle.hpp"
#include "desktop/commands/update_errors.hpp"
#include "desktop/jobs/await_job.hpp"
#include "desktop/jobs/lock_patterns.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/versions/latest_versions.hpp"
#include "infrastructure/versions/version_probe.hpp"
#include "platform/build_target.hpp"

namespace velquor::desktop {
namespace {

using Channel = std::shared_ptr<contract::ProgressChannel>;
using SharedUpdater = std::shared_ptr<updates::Updater>;

// True for an empty text or one made only of whitespace, e.g. "" or " \t". The cast to unsigned
// char keeps std::isspace defined for bytes above 0x7F.
bool blank(std::string_view text) {
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

updates::UpdaterSettings updater_settings(const UpdateServices& services, const UpdateConfiguration& configuration) {
  updates::UpdaterSettings settings;
  // Only the first endpoint is used. front() needs a non-empty list, and both callers check
  // configured() before building these settings.
  settings.feed_address = configuration.endpoints.front();
  settings.public_key = configuration.pubkey;
  settings.time_limit = std::chrono::seconds(30);
  // The variables are in a fixed order: app version, OS, architecture and installer kind, where
  // the kind is "nsis" on Windows and "executable" on any other OS.
  settings.variables = {std::string(build_settings::app_version), std::string(platform::build_os),
                        std::string(platform::build_arch),
                        platform::build_os == "windows" ? "nsis" : "executable"};
  settings.installed_executable = services.installed_executable;
  settings.staging_folder = services.staging_folder;
  settings.ca_file = configuration.ca_file;
  return settings;
}

// The component for the configured feed; UPDATE_FAILED for a bad address or a refusal.
Result<SharedUpdater> prepare(const UpdateServices& services) {
  const UpdateConfiguration& configuration = *services.configuration;
  // The address is checked before any updater is built; a refused address and a failed build both
  // answer UPDATE_FAILED.
  if (!updates::is_allowed_update_address(configuration.endpoints.front())) return fail(update_failed());
  auto updater = services.prepare_updater(updater_settings(services, configuration));
  if (!updater) return fail(update_failed());
  return SharedUpdater(std::move(*updater));
}

// Configured means at least one endpoint and a public key that is not blank, so a key of only
// spaces counts as missing.
bool configured(const UpdateConfiguration& configuration) {
  return !configuration.endpoints.empty() && !blank(configuration.pubkey);
}

// A message that cannot be delivered is dropped; it never fails the install.
void send_progress(const Channel& channel, contract::UpdateStage stage, std::uint64_t downloaded,
          std::optional<std::uint64_t> total) {
  // The send result is discarded and a null channel sends nothing, so progress never affects the
  // outcome.
  if (channel) (void)contract::send_update_progress(*channel, contract::UpdateProgress{stage, downloaded, total});
}

asio::awaitable<Result<contract::AppUpdateCheck>> check_body(AppHandle app, contract::Empty) {
  const UpdatesState& state = app.state<UpdatesState>();
  // The claim lasts for the whole coroutine, so a check or install that overlaps it answers
  // UPDATE_BUSY.
  auto busy = FlagClaim::try_claim(state.busy);
  if (!busy) co_return fail(update_command_busy());
  {
    // The old release is cleared first, so any failure below leaves nothing to install. The block
    // releases the lock before the first suspension.
    auto slot = state.pending_update->lock();
    if (!slot) co_return fail(local_core_unavailable());
    (*slot)->reset();
  }
  const std::shared_ptr<const UpdateServices> services = state.services;
  // A missing configuration is an error, while an incomplete one is a successful not_configured
  // answer.
  if (!services->configuration) co_return fail(update_failed());
  contract::AppUpdateCheck result;
  if (!configured(*services->configuration)) {
    result.status = contract::AppUpdateStatus::not_configured;
    co_return result;
  }
  auto updater = prepare(*services);
  if (!updater) co_return fail(std::move(updater.error()));

  // The job holds its own copy of the shared updater, which keeps it alive until the pool has run
  // the check.
  auto job = [updater = *updater]() -> Result<std::optional<updates::Release>> {
    auto found = updater->check();
    if (!found) return fail(update_failed());
    return std::move(*found);
  };
  auto found = co_await await_job(*app.runtime, std::move(job));
  if (!found) co_return fail(std::move(found.error()));
  // A release whose download address is not allowed fails the whole check, and pending_update
  // stays empty.
  if (*found && !updates::is_allowed_update_address((*found)->url)) co_return fail(update_failed());

  if (*found) {
    result.status = contract::AppUpdateStatus::available;
    result.version = (*found)->version;
    result.notes = (*found)->notes;
  } else {
    result.status = contract::AppUpdateStatus::current;
  }
  // The lock is taken again to store the outcome; a nullopt outcome leaves the slot empty.
  auto slot = state.pending_update->lock();
  if (!slot) co_return fail(local_core_unavailable());
  **slot = std::move(*found);
  co_return result;
}

// Download, verification and install, on the blocking pool.
Result<contract::NoData> download_and_install(const UpdateServices& services, const updates::Release& release,
                                              const Channel& channel) {
  // A new updater is built for the install, so the feed address is checked again.
  auto updater = prepare(services);
  if (!updater) return fail(std::move(updater.error()));
  // Each downloaded chunk goes through the throttle, and progress is sent only when add() answers
  // a count that is due, together with the total if it is known.
  ProgressThrottle throttle;
  auto download = (*updater)->download(
      release,
      [&](std::uint64_t length, std::optional<std::uint64_t> total) {
        if (auto due = throttle.add(length, total)) send_progress(channel, contract::UpdateStage::downloading, *due, total);
      },
      [&] { send_progress(channel, contract::UpdateStage::installing, 0, std::nullopt); });
  if (!download) return fail(update_failed());
  // Verification consumes the downloaded data, and only its result is installed.
  auto verified = (*updater)->verify(release, std::move(*download));
  if (!verified) return fail(update_failed());
  if (!(*updater)->install(*verified)) return fail(update_failed());
  return contract::NoData{};
}

asio::awaitable<Result<contract::NoData>> install_body(AppHandle app, contract::InstallRequest request,
                                                       Channel channel) {
  const UpdatesState& state = app.state<UpdatesState>();
  auto busy = FlagClaim::try_claim(state.busy);
  if (!busy) co_return fail(update_command_busy());
  std::optional<updates::Release> release;
  {
    auto slot = state.pending_update->lock();
    if (!slot) co_return fail(local_core_unavailable());
    // The release is copied only when its version equals the requested one. The slot keeps its
    // release, so a later attempt can still find it.
    if (**slot && (**slot)->version == request.version) release = **slot;
  }
  const std::shared_ptr<const UpdateServices> services = state.services;
  // Without a matching release or a complete configuration the install is refused before any
  // profile gate is taken.
  if (!release || !services->configuration || !configured(*services->configuration)) co_return fail(update_failed());

  // install_gate_job receives the profiles service and the installing flag; its claim keeps
  // profile operations stopped for as long as it is held.
  auto gate = [profiles = app.state<ProfilesState>().service, installing = state.installing]() mutable {
    return install_gate_job(*profiles, std::move(installing));
  };
  auto installing = co_await await_job(*app.runtime, std::move(gate));
  if (!installing) co_return fail(std::move(installing.error()));

  // A first downloading message at zero bytes is sent before the job is even queued.
  send_progress(channel, contract::UpdateStage::downloading, 0, std::nullopt);
  auto job = [services, release = std::move(*release), channel] {
    return download_and_install(*services, release, channel);
  };
  auto installed = co_await await_job(*app.runtime, std::move(job));
  // A failure drops both claims here: the flags are clear again and profile operations resume.
  if (!installed) co_return fail(update_failed());

  // Installed: nothing may start a profile operation before the new program runs.
  installing->keep();
  // Both claims are kept, so the flags stay set after this coroutine ends and further update
  // commands keep answering UPDATE_BUSY.
  busy->keep();
  services->restart();
  // This line is reached only when restart() returns, and the command then answers
  // UPDATE_RESTART_REQUIRED.
  co_return fail(update_restart_required());
}

asio::awaitable<Result<contract::AgentUpdateCheck>> agent_check_body(AppHandle app, contract::AgentRequest request) {
  std::shared_ptr<versions::VersionFlags> flags = app.state<VersionState>().flags;
  // The environment is captured on the calling task, before the probe is queued.
  auto probe = [flags, environment = capture_agent_environment(), agent = request.agent_id]() {
    return versions::detect_agent_version(*flags, environment, agent);
  };
  auto status = co_await await_job(*app.runtime, std::move(probe));
  if (!status) co_return fail(std::move(status.error()));
  // A probe error comes first, also for the tools that update themselves.
  if (status->error) co_return fail(std::move(*status->error));

  // The installed version and edition come from the probe. Only the desktop edition of the
  // DeepSeek harness uses the desktop update check; every other agent and edition uses the CLI
  // check.
  auto latest = [agent = request.agent_id, installed = status->version, edition = status->edition]() {
    if (agent == AgentId::deepseek_harness && edition == contract::AgentEdition::desktop) {
      // This branch takes a new environment snapshot inside the job instead of reusing the
      // probe's.
      return versions::check_harness_desktop_update(capture_agent_environment(), installed);
    }
    return versions::check_cli_update(agent, installed);
  };
  co_return co_await await_job(*app.runtime, std::move(latest));
}

}  // namespace

asio::awaitable<void> agent_check_update(Invocation invocation, AppHandle app) {
  return run_command<contract::AgentRequest, contract::AgentUpdateCheck>("agent_check_update", std::move(invocation),
                                                                         std::move(app), agent_check_body);
}

asio::awaitable<void> app_check_update(Invocation invocation, AppHandle app) {
  return run_command<contract::Empty, contract::AppUpdateCheck>("app_check_update", std::move(invocation),
                                                                std::move(app), check_body);
}

// The progress channel is optional: it is resolved only when the arguments are a JSON object
// holding onProgress and the invocation has a resolver. Otherwise it stays null, and progress is
// dropped.
asio::awaitable<void> app_install_update(Invocation invocation, AppHandle app) {
  Channel channel;
  if (const auto* arguments = std::get_if<json::Value>(&invocation.arguments);
      arguments != nullptr && arguments->is_object() && invocation.resolve_channel) {
    if (const json::Value* value = arguments->find("onProgress")) channel = invocation.resolve_channel(*value);
  }
  // The lambda binds the channel so that run_command receives a body taking only the handle and
  // the request.
  auto body = [channel](AppHandle handle, contract::InstallRequest request) {
    return install_body(std::move(handle), std::move(request), channel);
  };
  return run_command<contract::InstallRequest, contract::NoData>("app_install_update", std::move(invocation),
                                                                 std::move(app), body);
}

}  // namespace velquor::desktop
