/*
 * Exports a redacted diagnostics file. The command asks the shell's save dialog for a path, builds
 * a JSON document from the backend's agent inventory and writes it atomically. It answers true
 * when written, and false when no dialog exists or the user cancels. diagnostics_summary keeps per
 * agent only enum texts, an error code, a found/not-found flag and three fields per source;
 * diagnostics_document adds build facts and pretty-prints.
 */
#include "desktop/commands/diagnostics_commands.hpp"

#include <utility>

#include "core/contract/general_payloads.hpp"
#include "core/json/writer.hpp"
#include "core/record/enumeration.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/commands/general_commands.hpp"
#include "desktop/jobs/lock_patterns.hpp"
#include "desktop/jobs/state_jobs.hpp"
#include "platform/build_target.hpp"
#include "platform/files/write_atomic.hpp"

namespace velquor::desktop {
namespace {

json::Value source_entry(const contract::ConfigSource& source) {
  json::Object entry;
  // Only these three fields of a source are exported; anything else it carries stays out of the
  // file.
  entry.emplace("contentHash", source.content_hash);
  entry.emplace("schemaFamily", source.schema_family);
  entry.emplace("scope", source.scope);
  return entry;
}

asio::awaitable<Result<bool>> diagnostics_export_body(AppHandle app, contract::Empty) {
  std::shared_ptr<FileDialogs> dialogs = app.state<DialogState>().dialogs;
  auto job = [dialogs = std::move(dialogs)](BackendMutex& backend) {
    return locked_job(backend, [&](Backend& state) -> Result<bool> {
      // Without dialogs the export counts as cancelled and answers false rather than an error.
      if (!dialogs) return false;
      const std::optional<std::filesystem::path> chosen = dialogs->save_dialog_choice(diagnostics_dialog_options());
      if (!chosen) return false;
      // The inventory is read inside the same locked job that shows the dialog, and a write
      // failure leaves as DIAGNOSTICS_WRITE_FAILED.
      TRY(write_diagnostics_file(*chosen, diagnostics_document(state.inventory)));
      return true;
    });
  };
  co_return co_await run_backend_job(app, std::move(job));
}

}  // namespace

DialogOptions diagnostics_dialog_options() {
  DialogOptions options;
  options.title = "导出脱敏诊断 · 分享前请检查";
  options.filter_name = "JSON";
  options.extensions = {"json"};
  options.suggested_name = "norrow-diagnostics.json";
  return options;
}

json::Array diagnostics_summary(const std::vector<contract::AgentScan>& inventory) {
  json::Array agents;
  agents.reserve(inventory.size());
  for (const auto& agent : inventory) {
    json::Array sources;
    for (const auto& source : agent.sources) sources.push_back(source_entry(source));
    json::Object entry;
    entry.emplace("agentId", record::enum_text(agent.agent_id));
    entry.emplace("configStatus", record::enum_text(agent.config_status));
    // null without an error
    if (agent.error) {
      entry.emplace("errorCode", agent.error->code);
    } else {
      entry.emplace("errorCode", nullptr);
    }
    // Every status other than not_found is reported as found, so the file holds only two values
    // here.
    entry.emplace("executableStatus",
                  agent.executable.status == ExecutableStatus::not_found ? "not_found" : "found");
    entry.emplace("sources", std::move(sources));
    agents.emplace_back(std::move(entry));
  }
  return agents;
}

std::string diagnostics_document(const std::vector<contract::AgentScan>& inventory) {
  json::Object document;
  document.emplace("agents", diagnostics_summary(inventory));
  document.emplace("appVersion", app_version);
  // The system this build runs on, rather than a fixed name.
  document.emplace("arch", platform::build_arch);
  document.emplace("os", platform::build_os);
  // Always true; nothing in this function inspects the site state.
  document.emplace("siteConfigured", true);
  return json::to_pretty(json::Value(std::move(document)));
}

Status write_diagnostics_file(const std::filesystem::path& path, std::string_view bytes) {
  const AppError unwritable = make_app_error("DIAGNOSTICS_WRITE_FAILED", "无法保存诊断文件，请选择可写位置。", true);
  // The chosen folder must exist: the export makes no folders of its own.
  const files::FileSystem& fs = files::native_file_system();
  const auto folder = fs.status(path.parent_path());
  // A bare file name has an empty parent and is refused, as is a parent whose status cannot be
  // read or that is not a directory; every case gives the same error.
  if (path.parent_path().empty() || !folder || folder->type != files::FileType::directory) return fail(unwritable);
  // Written whole through a sibling and renamed into place: a failed write leaves no part of a
  // document behind, and an existing file keeps its old content.
  if (!files::write_atomic(fs, path, bytes)) return fail(unwritable);
  return {};
}

asio::awaitable<void> diagnostics_export(Invocation invocation, AppHandle app) {
  // The awaitable from run_command is returned as is, so this wrapper adds no suspension of its
  // own.
  return run_command<contract::Empty, bool>("diagnostics_export", std::move(invocation), std::move(app),
                                            diagnostics_export_body);
}

}  // namespace velquor::desktop
