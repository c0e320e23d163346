// Until the YAML reader and editor land, every YAML text is refused with the adapter's one
// refusal, so nothing is ever written from a guess.
#include "adapters/deepseek/harness_yaml.hpp"

namespace velquor::adapters {
Result<json::Value> parse_harness_yaml(std::string_view) { return tl::unexpected(harness_unsupported_error()); }

Result<std::string> apply_harness_edit(std::string_view, const std::vector<FieldChange>&, bool) {
  return tl::unexpected(harness_unsupported_error());
}

}  // namespace velquor::adapters
