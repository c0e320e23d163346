/*
 * Serves the agent scan and the configuration-source commands, each running its work as a job
 * under BackendMutex. The preview read, the document read and the folder reveal go through
 * on_registry, which answers LOCAL_CORE_UNAVAILABLE when the backend has no source registry.
 * Choosing a manual source takes two steps: the file dialog runs first on the blocking pool with
 * no lock held, and only a chosen path is then registered under the backend lock.
 * source_dialog_options picks the file extensions that the dialog offers for each agent.
 */
#include "desktop/commands/source_commands.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/contract/command_response.hpp"
#include "desktop/jobs/await_job.hpp"
#include "desktop/jobs/backend_jobs.hpp"
#include "desktop/jobs/lock_patterns.hpp"
#include "desktop/jobs/state_jobs.hpp"
#include "platform/open_with_system.hpp"

namespace velquor::desktop {
namespace {

using Choice = std::optional<std::filesystem::path>;

asio::awaitable<Result<std::vector<contract::AgentScan>>> agents_scan_body(AppHandle app, contract::Empty) {
  co_return co_await run_backend_job(app, [](BackendMutex& backend) { return scan_agents_job(backend); });
}

asio::awaitable<Result<std::optional<contract::AgentScan>>> config_choose_source_body(AppHandle app,
                                                                                        contract::ChooseSource request) {
  // The dialogs handle is copied out of DialogState so the job owns its own reference while it
  // runs on the pool.
  std::shared_ptr<FileDialogs> dialogs = app.state<DialogState>().dialogs;
  auto dialog = [dialogs = std::move(dialogs), agent = request.agent_id]() -> Result<Choice> {
    // With no dialogs available the command answers as if the user had cancelled: an empty choice,
    // not an error.
    if (!dialogs) return Choice{};
    return dialogs->open_dialog_choice(source_dialog_options(agent));
  };
  Result<Choice> chosen = co_await await_job(*app.runtime, std::move(dialog));
  // A dialog error is passed on as it is, and the backend is never touched.
  if (!chosen) co_return fail(std::move(chosen.error()));
  // A cancelled dialog ends here with null data, before any lock is taken.
  if (!*chosen) co_return std::optional<contract::AgentScan>{};
  // The chosen path is moved out of the result; the lambda is mutable so it can be moved again
  // into the job.
  auto job = [agent = request.agent_id, file = std::move(**chosen)](BackendMutex& backend) mutable {
    return choose_manual_source_job(backend, agent, std::move(file));
  };
  Result<contract::AgentScan> scan = co_await run_backend_job(app, std::move(job));
  if (!scan) co_return fail(std::move(scan.error()));
  // Wrapping the scan in an optional gives success the same result type as a cancelled dialog.
  co_return std::optional<contract::AgentScan>(std::move(*scan));
}

// Runs operation on the source registry inside locked_job. The inner lambda's explicit return type
// is the operation's own result type, so the fail branch converts to that same Result type.
template <typename Operation>
auto on_registry(BackendMutex& backend, Operation&& operation) {
  return locked_job(backend, [&](Backend& state) -> std::invoke_result_t<Operation&, sources::ConfigSourceRegistry&> {
    // A backend without a registry answers LOCAL_CORE_UNAVAILABLE, and the operation is not
    // called.
    if (!state.sources) return fail(local_core_unavailable());
    return operation(*state.sources);
  });
}

asio::awaitable<Result<contract::ConfigPreview>> config_read_preview_body(AppHandle app, contract::ReadPreview request) {
  auto job = [request = std::move(request)](BackendMutex& backend) {
    // The source id and the content hash the page sent are passed as given; the registry decides
    // what a hash mismatch answers.
    return on_registry(backend, [&](sources::ConfigSourceRegistry& registry) {
      return registry.read_config_preview(request.source_id, request.expected_content_hash);
    });
  };
  co_return co_await run_backend_job(app, std::move(job));
}

asio::awaitable<Result<contract::ConfigDocument>> config_read_document_body(AppHandle app,
                                                                            contract::ReadPreview request) {
  auto job = [request = std::move(request)](BackendMutex& backend) {
    return on_registry(backend, [&](sources::ConfigSourceRegistry& registry) {
      return registry.read_config_document(request.source_id, request.expected_content_hash);
    });
  };
  co_return co_await run_backend_job(app, std::move(job));
}

asio::awaitable<Result<contract::NoData>> config_reveal_source_body(AppHandle app, contract::SourceRequest request) {
  auto job = [request = std::move(request)](BackendMutex& backend) {
    return on_registry(backend, [&](sources::ConfigSourceRegistry& registry) -> Result<contract::NoData> {
      // TRY returns the registry's error at once, for example when the id is unknown to it.
      const std::filesystem::path file = TRY(registry.reveal_config_source(request.source_id));
      const std::filesystem::path folder = file.parent_path();
      // There is no folder to open when the parent is empty, as for a bare file name, or equals
      // the path itself, as for the root "/", whose parent_path is "/".
      if (folder.empty() || folder == file) return fail(local_core_unavailable());
      // The system's own error is not passed on.
      if (platform::open_folder_with_system(folder)) {
        return fail(make_app_error("OPEN_DIRECTORY_FAILED", "无法打开配置目录。", true));
      }
      return contract::NoData{};
    });
  };
  co_return co_await run_backend_job(app, std::move(job));
}

}  // namespace

DialogOptions source_dialog_options(AgentId agent) {
  DialogOptions options;
  options.title = "选择配置文件（只读）";
  options.filter_name = "Agent 配置";
  // The switch has no default case, so a value outside these cases leaves extensions as
  // DialogOptions was constructed with them.
  switch (agent) {
    case AgentId::codex:
      options.extensions = {"toml", "json"};
      break;
    case AgentId::opencode:
      options.extensions = {"json", "jsonc"};
      break;
    case AgentId::deepseek_harness:
      options.extensions = {"yml", "yaml"};
      break;
    // These three agents share a single filter that offers only "json".
    case AgentId::claude_code:
    case AgentId::workbuddy:
    case AgentId::claude_desktop:
      options.extensions = {"json"};
      break;
  }
  return options;
}

// The scan's result replaces the backend's whole inventory; see scan_agents_job.
asio::awaitable<void> agents_scan(Invocation invocation, AppHandle app) {
  return run_command<contract::Empty, std::vector<contract::AgentScan>>("agents_scan", std::move(invocation),
                                                                        std::move(app), agents_scan_body);
}

// A cancelled dialog answers with null data, not an error.
asio::awaitable<void> config_choose_source(Invocation invocation, AppHandle app) {
  return run_command<contract::ChooseSource, std::optional<contract::AgentScan>>(
      "config_choose_source", std::move(invocation), std::move(app), config_choose_source_body);
}

asio::awaitable<void> config_read_preview(Invocation invocation, AppHandle app) {
  return run_command<contract::ReadPreview, contract::ConfigPreview>("config_read_preview", std::move(invocation),
                                                                     std::move(app), config_read_preview_body);
}

asio::awaitable<void> config_read_document(Invocation invocation, AppHandle app) {
  return run_command<contract::ReadPreview, contract::ConfigDocument>("config_read_document", std::move(invocation),
                                                                      std::move(app), config_read_document_body);
}

asio::awaitable<void> config_reveal_source(Invocation invocation, AppHandle app) {
  return run_command<contract::SourceRequest, contract::NoData>("config_reveal_source", std::move(invocation),
                                                                std::move(app), config_reveal_source_body);
}

}  // namespace velquor::desktop
