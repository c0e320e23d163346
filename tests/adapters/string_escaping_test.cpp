// The one string escaper as each format uses it: JSON, TOML basic strings, YAML double-quoted
// flow text and texts quoted in reader messages.

#include <gtest/gtest.h>

#include <string>

#include "adapters/deepseek/yaml_editor.hpp"
#include "adapters/toml/toml_syntax.hpp"
#include "core/json/writer.hpp"
#include "core/record/found_value.hpp"

namespace velquor::adapters {
namespace {

// Each row gives one input and the exact quoted text expected from each of the four writers, so a
// single row shows where the formats agree and where they differ.
struct Case {
  const char* name;
  std::string text;
  std::string json;
  std::string toml;
  std::string yaml;
  std::string message;  // inside `string ...`
};

TEST(StringEscaping, EachFormatEscapesWhatItMust) {
  // U+FFFD encoded as UTF-8, the replacement character the escaper writes for invalid bytes.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"empty", "", R"("")", R"("")", R"("")", R"("")"},
      {"quotes and backslashes", R"(a"b\c/)", R"("a\"b\\c/")", R"("a\"b\\c/")", R"("a\"b\\c/")", R"("a\"b\\c/")"},
      {"control characters", "\x01\b\t\n\f\r\x1f", R"("\u0001\b\t\n\f\r\u001f")", R"("\u0001\b\t\n\f\r\u001F")",
       R"("\u0001\b\t\n\f\r\u001f")", R"("\u0001\u0008\u0009\u000a\u000c\u000d\u001f")"},
      {"a NUL byte", std::string("a\0b", 3), R"("a\u0000b")", R"("a\u0000b")", R"("a\u0000b")", R"("a\u0000b")"},
      {"DEL", "\x7f", "\"\x7f\"", R"("\u007F")", R"("\u007f")", R"("\u007f")"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\"",
       "\"\xE2\x80\xA8\xE2\x80\xA9\"", R"("\u2028\u2029")", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
      {"C1 control, byte-order mark, U+FFFF", "\xC2\x85\xEF\xBB\xBF\xEF\xBF\xBF", "\"\xC2\x85\xEF\xBB\xBF\xEF\xBF\xBF\"",
       "\"\xC2\x85\xEF\xBB\xBF\xEF\xBF\xBF\"", R"("\u0085\ufeff\uffff")", "\"\xC2\x85\xEF\xBB\xBF\xEF\xBF\xBF\""},
      {"Chinese and emoji stay raw", "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80", "\"\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\"",
       "\"\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\"", "\"\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\"",
       "\"\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\""},
      // One U+FFFD per maximal invalid subpart; a quote after a broken sequence is still escaped.
      {"not UTF-8", "a\xC3\"b\xFF\xE2\x80", "\"a" + fffd + "\\\"b" + fffd + fffd + "\"",
       "\"a" + fffd + "\\\"b" + fffd + fffd + "\"", "\"a" + fffd + "\\\"b" + fffd + fffd + "\"",
       "\"a" + fffd + "\\\"b" + fffd + fffd + "\""},
      // Special bytes past the eight-byte steps of the scan.
      {"long text", "abcdefghijklmnop\"\x7f\n", R"("abcdefghijklmnop\")" "\x7f" R"(\n")",
       R"("abcdefghijklmnop\"\u007F\n")", R"("abcdefghijklmnop\"\u007f\n")", R"("abcdefghijklmnop\"\u007f\u000a")"},
  };
  // Every text goes through all four writers. Each expectation streams c.name to mark the failing
  // case, since there is no SCOPED_TRACE.
  for (const Case& c : cases) {
    std::string json;
    // write_string appends to its first argument, so each case starts from an empty string.
    json::write_string(json, c.text);
    EXPECT_EQ(json, c.json) << c.name;
    EXPECT_EQ(toml_edit::render_basic_string(c.text), c.toml) << c.name;
    EXPECT_EQ(yaml::flow_text(json::Value(c.text)), c.yaml) << c.name;
    EXPECT_EQ(record::describe_found(json::Value(c.text)), "string " + c.message) << c.name;
  }
}

}  // namespace
}  // namespace velquor::adapters
