// Whatever the input: a text the TOML statement splitter opens prints back byte for byte, and a
// text toml++ reads is one the splitter opens (otherwise a valid config.toml could not be edited).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adapters/lib/toml_reader.hpp"
#include "adapters/toml/toml_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = velquor::adapters::toml_edit::Document::open(text);
  if (document && document->render() != text) std::abort();
  if (!document && velquor::adapters::read_toml_value(text)) std::abort();
  return 0;
}
