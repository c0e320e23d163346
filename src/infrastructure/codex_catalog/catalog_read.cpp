/*
 * Loads the agent's model catalog. It first looks for models_cache.json in the folder of the first
 * config candidate, and takes it only if it is within the byte limit and its "models" array is
 * non-empty and holds objects with distinct, non-blank string slugs. Otherwise it runs the
 * installed executable with `debug models --bundled` inside a fresh temporary folder. That folder
 * serves as the home variables and the working directory, and PrivateHome deletes it on every
 * return path. Every failure maps to the one unavailable error.
 */
#include "infrastructure/codex_catalog/catalog_read.hpp"

#include <set>

#include "core/json/reader.hpp"
#include "core/paths/path_rules.hpp"
#include "core/text/unicode.hpp"
#include "infrastructure/discovery/config_candidates.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "infrastructure/discovery/file_checks.hpp"
#include "infrastructure/versions/agent_command.hpp"
#include "platform/environment.hpp"
#include "platform/files/temporary_folder.hpp"
#include "platform/system_folders.hpp"

namespace velquor::codex_catalog {
namespace {

// Removes the private home when the load ends, whichever way.
class PrivateHome {
 public:
  explicit PrivateHome(std::filesystem::path path) : path_(std::move(path)) {}
  // The result of the removal is dropped, so a leftover folder never changes the outcome of the
  // load.
  ~PrivateHome() { (void)files::remove_folder_tree(path_); }
  // Copying is deleted so that exactly one owner removes the folder; a copy would remove it a
  // second time.
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;
  std::string text() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

bool is_usable_catalog(const json::Value& cache) {
  if (!cache.is_object()) return false;
  const json::Value* models = cache.find("models");
  // An empty models array is refused, not taken as an empty catalog.
  if (models == nullptr || !models->is_array() || models->as_array().empty()) return false;
  std::set<std::string, std::less<>> slugs;
  for (const json::Value& model : models->as_array()) {
    if (!model.is_object()) return false;
    const json::Value* slug = model.find("slug");
    // A slug of only white space is refused. Uniqueness below is checked on the untrimmed text, so
    // "a" and " a" count as two slugs.
    if (slug == nullptr || !slug->is_string() || text::trim_unicode_white_space(slug->as_string()).empty()) return false;
    if (!slugs.insert(slug->as_string()).second) return false;
  }
  return true;
}

}  // namespace

AppError codex_catalog_unavailable() {
  return make_app_error("CODEX_CATALOG_UNAVAILABLE", "无法读取 Codex 自带模型定义。请升级 Codex 后重试；原配置未修改。", true);
}

std::optional<json::Value> read_models_cache(const AgentEnvironment& env, const files::FileSystem& fs) {
  const std::vector<std::string> candidates = discovery::config_candidates(env, AgentId::codex, fs);
  if (candidates.empty()) return std::nullopt;
  const paths::PathStyle style = env.path_style();
  const auto folder = paths::parent_path(style, candidates.front());
  if (!folder) return std::nullopt;
  const std::string cache_path = paths::join_path(style, *folder, "models_cache.json");
  if (!discovery::is_regular_file(fs, cache_path)) return std::nullopt;
  // The read asks for one byte past the limit so that an oversized file is detected, not silently
  // cut. A file of 2 MiB + 10 bytes yields 2 MiB + 1 bytes, which is over the limit and rejected.
  const auto bytes = files::read_at_most(fs, files::path_from_utf8(cache_path), catalog_byte_limit + 1);
  if (!bytes || bytes->size() > catalog_byte_limit) return std::nullopt;
  auto cache = json::read(*bytes);
  if (!cache || !is_usable_catalog(*cache)) return std::nullopt;
  json::Object catalog;
  // Only "models" is kept. The find cannot return null here because is_usable_catalog already
  // required the member.
  catalog.emplace("models", std::move(*cache->find("models")));
  return json::Value(std::move(catalog));
}

Result<json::Value> load_codex_catalog(const AgentEnvironment& env, const CatalogServices& services) {
  // A usable cache ends the load before any executable lookup or process run.
  if (auto cached = read_models_cache(env, *services.fs)) return std::move(*cached);
  const ExecutableInfo codex = discovery::find_agent_executable(env, AgentId::codex, *services.fs);
  if (codex.status != ExecutableStatus::found || !codex.path) return fail(codex_catalog_unavailable());

  const std::string parent =
      services.temporary_parent.empty() ? platform::system_temp_directory() : services.temporary_parent;
  auto made = files::create_temporary_folder(parent, ".tmp");
  if (!made) return fail(codex_catalog_unavailable());
  // Declared right after the folder exists, so its destructor removes the folder on each later
  // return, including failed runs.
  const PrivateHome home(std::move(*made));

  const EnvironmentReader read_own =
      services.read_own ? services.read_own : EnvironmentReader(platform::read_environment_variable);
  platform::ProcessSpec command = versions::agent_command(*codex.path, env, read_own, *services.fs);
  command.arguments = {"debug", "models", "--bundled"};
  versions::ChildEnvironment environment(env.path_style());
  // The command's own variables are copied first, then the three home variables are overridden
  // with the private folder. The agent therefore writes nothing into the user's home.
  for (const auto& [name, value] : *command.environment) environment.set(name, value);
  for (std::string_view name : {"HOME", "USERPROFILE", "CODEX_HOME"}) environment.set(name, home.text());
  command.environment = environment.entries();
  command.working_directory = home.text();

  const auto outcome = platform::run_process(command, services.limits);
  // Timeouts, signals, output limits and non-zero exit codes all collapse into the same error.
  if (!outcome || outcome->end != platform::RunEnd::exited || outcome->exit_code != 0) {
    return fail(codex_catalog_unavailable());
  }
  // The output may be any JSON value; it is not checked with is_usable_catalog as the cache is.
  auto catalog = json::read(outcome->standard_output);
  if (!catalog) return fail(codex_catalog_unavailable());
  return std::move(*catalog);
}

}  // namespace velquor::codex_catalog
