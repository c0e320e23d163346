// Whatever the input: a text the TOML statement splitter opens prints back byte for byte, and a
// text toml++ reads is one the splitter opens (otherwise a valid config.toml could neither be read,
// since the reader asks the splitter first, nor edited), unless it nests deeper than the limit.
// The splitter's check without statements agrees with it, and a text read as a value reads as
// that value again when compared as it is read (the editors' read-back check), and as no other.
#include <toml++/toml.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adapters/toml/toml_document.hpp"
#include "adapters/toml/toml_reader.hpp"

namespace {

int depth_of(const toml::node& node) {
  int deepest = 0;
  if (const toml::table* table = node.as_table()) {
    for (auto&& [key, value] : *table) deepest = std::max(deepest, depth_of(value));
    return deepest + 1;
  }
  if (const toml::array* array = node.as_array()) {
    for (const toml::node& element : *array) deepest = std::max(deepest, depth_of(element));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace toml_edit = velquor::adapters::toml_edit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = toml_edit::Document::open(text);
  if (document && document->render() != text) std::abort();
  if (toml_edit::statements_well_formed(text) != document.has_value()) std::abort();
  if (auto value = velquor::adapters::read_toml_value(text)) {
    if (velquor::adapters::toml_reads_as(text, *value) != true) std::abort();
    value->as_object()["\x01"] = velquor::json::Value(nullptr);
    if (velquor::adapters::toml_reads_as(text, *value) != false) std::abort();
  }
  if (document || text.substr(0, 3) == "\xEF\xBB\xBF") return 0;  // byte-order marks are skipped before reading
  try {
    const toml::table table = toml::parse(text);
    if (depth_of(table) < toml_edit::max_value_depth - 2) std::abort();
  } catch (const toml::parse_error&) {
  }
  return 0;
}
