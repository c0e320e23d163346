#include "shell/data_directory.hpp"

#include "core/paths/path_rules.hpp"

namespace velquor::shell {

namespace {

std::optional<std::string> absolute_variable(paths::PathStyle style, const EnvironmentLookup& environment,
                                             std::string_view name) {
  auto value = environment(name);
  // The XDG rules treat an empty or relative value as unset; the same keeps a relative APPDATA
  // from putting the data under whatever the working folder happens to be.
  if (!value || !paths::is_absolute_path(style, *value)) return std::nullopt;
  return value;
}

}  // namespace

tl::expected<std::string, std::string> application_data_directory(std::string_view os, std::string_view identifier,
                                                                  const EnvironmentLookup& environment) {
  const auto style = paths::path_style_for_os(os);
  if (style == paths::PathStyle::windows) {
    const auto roaming = absolute_variable(style, environment, "APPDATA");
    if (!roaming) return tl::unexpected(std::string("the roaming application data folder is unknown (APPDATA is not an absolute path)"));
    return paths::join_path(style, *roaming, identifier);
  }
  if (const auto data_home = absolute_variable(style, environment, "XDG_DATA_HOME")) {
    return paths::join_path(style, *data_home, identifier);
  }
  const auto home = absolute_variable(style, environment, "HOME");
  if (!home) return tl::unexpected(std::string("the user data folder is unknown (neither XDG_DATA_HOME nor HOME is an absolute path)"));
  return paths::join_path(style, *home, {".local", "share", identifier});
}

}  // namespace velquor::shell
