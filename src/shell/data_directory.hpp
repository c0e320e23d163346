#pragma once
// The per-user application data folder, as a pure function of the environment so the rules of
// every system can be tested anywhere.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace velquor::shell {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Windows ("windows"): the roaming application-data folder (APPDATA) joined with the identifier.
// Every other system: the XDG data home (XDG_DATA_HOME when it is an absolute path, else
// HOME/.local/share) joined with the identifier. The error says which variable was missing.
tl::expected<std::string, std::string> application_data_directory(std::string_view os, std::string_view identifier,
                                                                  const EnvironmentLookup& environment);

}  // namespace velquor::shell
