// Plans a few changes on a fuzzed Harness YAML text (paths through items by id and through
// mappings), applies them, then reverts the result: when both succeed, the reverted file must
// read as the original (empty mappings aside, which the editor prunes by design). Every result
// has already been read back and compared inside the editor; this checks the pair is an inverse.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"

namespace {

using velquor::adapters::FieldChange;
using velquor::adapters::KeyPath;
namespace json = velquor::json;

const char* const segments[] = {"llm-deepseek", "config", "a", "id", "agent-default-model", "refs", "b c", "version"};

json::Value pick_value(std::uint8_t byte) {
  switch (byte % 7) {
    case 0: return json::Value("text \"quoted\" # not a comment\n\u2028");
    case 1: return json::Value(byte % 2 == 0);
    case 2: return json::Value::from_i64(byte);
    case 3: return json::Value(json::Array{json::Value("e"), json::Value::from_i64(1)});
    case 4: {
      json::Object object;
      object.emplace("id", json::Value(segments[byte % 8]));
      object.emplace("k", json::Value("v"));
      return json::Value(std::move(object));
    }
    case 5: return json::Value(nullptr);
    default: return json::Value(json::Array{});  // read as a removal below
  }
}

void prune_empty(json::Value& value) {
  if (value.is_array()) {
    for (json::Value& element : value.as_array()) prune_empty(element);
    return;
  }
  if (!value.is_object()) return;
  auto& object = value.as_object();
  for (auto it = object.begin(); it != object.end();) {
    prune_empty(it->second);
    it = it->second.is_object() && it->second.as_object().empty() ? object.erase(it) : std::next(it);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t plan_bytes = std::min<std::size_t>(size, 1 + (data[0] % 4) * 3);
  const std::string_view text(reinterpret_cast<const char*>(data + plan_bytes), size - plan_bytes);
  auto document = velquor::adapters::parse_config_document(text, "yaml");
  if (!document) return 0;

  std::vector<FieldChange> changes;
  for (std::size_t i = 1; i + 2 < plan_bytes; i += 3) {
    KeyPath path;
    for (std::size_t depth = 0; depth <= data[i + 1] % 3; ++depth) path.push_back(segments[(data[i] >> depth) % 8]);
    json::Value value = pick_value(data[i + 2]);
    std::optional<json::Value> wanted;
    if (!(value.is_array() && value.as_array().empty())) wanted = std::move(value);
    velquor::adapters::record_field_change(*document, changes, std::move(path), std::move(wanted));
  }
  auto forward = velquor::adapters::apply_field_changes(text, "yaml", changes, false);
  if (!forward) return 0;
  auto back = velquor::adapters::apply_field_changes(*forward, "yaml", changes, true);
  if (!back) return 0;
  auto reverted = velquor::adapters::parse_config_document(*back, "yaml");
  if (!reverted) std::abort();
  json::Value expected = *document;
  json::Value actual = *reverted;
  prune_empty(expected);
  prune_empty(actual);
  if (actual != expected) std::abort();
  return 0;
}
