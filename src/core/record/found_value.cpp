/*
 * Names the kind of a JSON value for reader messages, quoting string contents with the message
 * escapes; invalid_type wraps that description in the reader's invalid type message.
 */
#include "core/record/found_value.hpp"

#include "core/text/escape.hpp"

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
  // Control characters are escaped too, so a message stays one line.
  std::string out = "string ";
  text::append_quoted(out, value.as_string(), text::message_escapes);
  return out;
}

// A number met where read_into wants a string gives: invalid type: number, expected a string.
std::string invalid_type(const json::Value& found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += describe_found(found);
  out += ", expected ";
  out += expected;
  return out;
}

}  // namespace velquor::record
