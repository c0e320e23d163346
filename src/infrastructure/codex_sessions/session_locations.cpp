/*
 * Works out the folder of Codex's session index. The config's sqlite_home comes first, taken from
 * the user's home or the Codex home; then comes the CODEX_SQLITE_HOME variable, then the Codex
 * home itself. index_folder recovers the same folder from a journal.
 */
#include "infrastructure/codex_sessions/session_locations.hpp"

#include "adapters/lib/config_parse.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"

namespace velquor::codex_sessions {

namespace {

std::optional<std::string> configured_sqlite_home(std::string_view config_text) {
  auto document = adapters::parse_config_document(config_text, "toml");
  if (!document) return std::nullopt;
  const json::Value* setting = document->find("sqlite_home");
  // A setting that is missing, not a string or empty, or a config that does not parse, falls
  // through to the variable and then to the home.
  if (setting == nullptr || !setting->is_string() || setting->as_string().empty()) return std::nullopt;
  return setting->as_string();
}

std::filesystem::path resolve_setting(std::string_view value, const std::filesystem::path& home,
                                      const AgentEnvironment& environment) {
  // Both slash forms count, so "~\state" also works. Without a usable user home, the tilde stays
  // as text and the value is joined to the Codex home.
  const bool tilde = value == "~" || value.starts_with("~/") || value.starts_with("~\\");
  if (tilde && environment.home && !environment.home->empty()) {
    const std::filesystem::path user = path_from_utf8(*environment.home);
    // Example: "~" and "~/" give the user home itself; "~/state" gives the user home / "state".
    return value.size() <= 2 ? user : user / path_from_utf8(value.substr(2));
  }
  const std::filesystem::path path = path_from_utf8(value);
  return path.is_absolute() ? path : home / path;
}

}  // namespace

std::filesystem::path codex_sqlite_home(const std::filesystem::path& home, std::optional<std::string_view> config_text,
                                        const AgentEnvironment& environment) {
  if (config_text) {
    if (auto setting = configured_sqlite_home(*config_text)) return resolve_setting(*setting, home, environment);
  }
  if (auto variable = environment_dir(environment, "CODEX_SQLITE_HOME")) return path_from_utf8(*variable);
  return home;
}

std::filesystem::path index_folder(const Journal& journal) {
  return path_from_utf8(journal.sqlite_home.empty() ? journal.home : journal.sqlite_home);
}

}  // namespace velquor::codex_sessions
