/*
 * Turns a value of the JSON model into TOML value text on one line. It recurses through arrays,
 * and writes objects as inline tables unless they are date or special-float markers. Null and
 * numbers without an exact TOML text fail with config_write_unsupported.
 */
#include "adapters/toml/toml_editor.hpp"
#include "adapters/toml/toml_reader.hpp"

namespace velquor::adapters {

Result<std::string> json_to_toml_value(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::null:
      return fail(config_write_unsupported, "TOML 不支持空值。", false);
    case json::Kind::boolean:
      return std::string(value.as_bool() ? "true" : "false");
    case json::Kind::number:
      // A number such as 1.50 or -0 has no TOML text that reads back the same, so it fails rather
      // than being rewritten.
      if (auto text = toml_number_text(value.number_text())) return *std::move(text);
      return fail(config_write_unsupported, "不支持此 TOML 数值。", false);
    case json::Kind::string:
      return toml_edit::render_basic_string(value.as_string());
    case json::Kind::array: {
      std::string out = "[";
      bool first = true;
      for (const json::Value& element : value.as_array()) {
        if (!first) out += ", ";
        first = false;
        out += TRY(json_to_toml_value(element));
      }
      out += ']';
      return out;
    }
    case json::Kind::object: {
      // Read from a TOML date or time; written as one again so a round trip keeps the file valid.
      if (auto datetime = toml_datetime_text(value)) return *datetime;
      // The marker objects are checked before the general case, so they come out as bare TOML text
      // rather than as a one-member table.
      if (auto special = toml_special_float_text(value)) return *special;
      if (value.as_object().empty()) return std::string("{}");
      // Members go on one line with ", " between them: {"a":1,"b":[true]} becomes { a = 1, b =
      // [true] }.
      std::string out = "{ ";
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) out += ", ";
        first = false;
        out += toml_edit::render_key(KeyPath{key});
        out += " = ";
        out += TRY(json_to_toml_value(member));
      }
      out += " }";
      return out;
    }
  }
  // Reached only for a kind that none of the cases above handles.
  return fail(config_write_unsupported, "不支持此 TOML 数值。", false);
}

}  // namespace velquor::adapters
