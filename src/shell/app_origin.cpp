#include "shell/app_origin.hpp"

namespace velquor::shell {

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(app_origin)) return false;
  const auto rest = uri.substr(app_origin.size());
  // The authority ends here: "velquor://localhost.evil" or "velquor://localhost:80" is another origin.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace velquor::shell
