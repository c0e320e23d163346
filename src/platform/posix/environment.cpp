/*
 * Reads the process environment, either one variable by name through getenv or every entry of
 * environ split at its first equals sign.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace velquor::platform {

std::optional<std::string> read_environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::pair<std::string, std::string>> environment_variables() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // Entries without an equals sign, or with an empty name, are left out; a value may itself hold
    // further equals signs.
    if (equals == std::string_view::npos || equals == 0) continue;
    variables.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return variables;
}

}  // namespace velquor::platform
