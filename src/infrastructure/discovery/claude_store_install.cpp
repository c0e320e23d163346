/*
 * Turns the reply of the Store package query into an install record, and falls back to the general
 * executable lookup when the query fails or names nothing usable. claude_appx_install checks Name,
 * Version and InstallLocation before it looks for the executable. find_claude_desktop_install runs
 * the query first, through the runner passed in.
 */
#include "infrastructure/discovery/claude_store_install.hpp"

#include "core/json/reader.hpp"
#include "core/text/unicode.hpp"
#include "infrastructure/discovery/desktop_installs.hpp"
#include "infrastructure/discovery/dotted_version.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"

namespace velquor::discovery {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A member that is absent or is not a string yields null, so callers test a single pointer.
const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

}  // namespace

std::optional<ExecutableInfo> claude_appx_install(const AgentEnvironment& env, std::string_view output,
                                                  const files::FileSystem& fs) {
  std::string_view text = text::trim_unicode_white_space(output);
  while (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  const auto reply = json::read(text);
  if (!reply || !reply->is_object()) return std::nullopt;
  const std::string* name = string_member(*reply, "Name");
  const std::string* version_text = string_member(*reply, "Version");
  const std::string* location = string_member(*reply, "InstallLocation");
  // The name must be exactly `Claude`, the version must parse as a dotted version, and the
  // location must be absolute. Any miss gives nothing, which sends find_claude_desktop_install to
  // its fallback.
  if (name == nullptr || *name != "Claude" || version_text == nullptr || location == nullptr) return std::nullopt;
  std::optional<std::string> version = parse_dotted_version(*version_text);
  const paths::PathStyle style = env.path_style();
  if (!version || !paths::is_absolute_path(style, *location)) return std::nullopt;
  const std::string executable =
      first_existing_file(fs, style, *location, {"app/Claude.exe", "Claude.exe", "claude.exe"}).value_or(*location);
  return desktop_install(style, executable, std::move(version));
}

ExecutableInfo find_claude_desktop_install(const AgentEnvironment& env, const PowerShellRunner& run_powershell,
                                           const files::FileSystem& fs) {
  // A failed run and an unusable reply both fall through to find_agent_executable.
  if (const Result<std::string> output = run_powershell(claude_store_query_script)) {
    if (auto install = claude_appx_install(env, *output, fs)) return *install;
  }
  return find_agent_executable(env, AgentId::claude_desktop, fs);
}

}  // namespace velquor::discovery
