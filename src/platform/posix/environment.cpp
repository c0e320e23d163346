#include "platform/environment.hpp"

#include <cstdlib>

namespace velquor::platform {

std::optional<std::string> read_environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace velquor::platform
