// Whatever the input: the JSONC tokens print back byte for byte, and the tree of a text that the
// strict reader accepts holds the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adapters/jsonc/jsonc_tokens.hpp"
#include "adapters/jsonc/jsonc_tree.hpp"
#include "adapters/lib/config_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace jsonc = velquor::adapters::jsonc;
  if (jsonc::print_tokens(text, jsonc::tokenize(text)) != text) std::abort();
  auto strict = velquor::adapters::strict_json_value(text);
  auto tree = jsonc::parse_tree(text);
  if (strict) {
    if (!tree || jsonc::node_value(*tree, tree->root) != *strict) std::abort();
  }
  (void)velquor::adapters::parse_config_text(text, "jsonc");
  return 0;
}
