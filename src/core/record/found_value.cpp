#include "core/record/found_value.hpp"

#include <cstdio>

namespace velquor::record {

std::string describe_found(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::null:
      return "null";
    case json::Kind::boolean:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::number:
      return "number";
    case json::Kind::array:
      return "sequence";
    case json::Kind::object:
      return "map";
    case json::Kind::string:
      break;
  }
  // Quotes and backslashes are escaped; control characters too, so a message stays one line.
  std::string out = "string \"";
  for (unsigned char c : value.as_string()) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string invalid_type(const json::Value& found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += describe_found(found);
  out += ", expected ";
  out += expected;
  return out;
}

}  // namespace velquor::record
