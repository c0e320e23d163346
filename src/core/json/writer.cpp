/*
 * Turns a value tree back into JSON text by appending to a caller's string. write_compact and
 * write_pretty recurse once per nested container, and write_pretty hands scalars to write_compact.
 * Pretty output differs only in the line breaks and two-space indents that write_indent adds
 * before each member, element and closing bracket. Members come out in the map's ascending key
 * order, not in the order they were read, and every string and key goes through write_string.
 */
#include "core/json/writer.hpp"

#include "core/text/escape.hpp"

namespace velquor::json {
namespace {

void write_indent(std::string& out, int level) {
  out.push_back('\n');
  // A negative level is treated as zero, so the line feed is still written; level 2 gives a line
  // feed and four spaces.
  out.append(static_cast<std::size_t>(level < 0 ? 0 : level) * 2, ' ');
}

}  // namespace

void write_string(std::string& out, std::string_view text) { text::append_quoted(out, text, text::json_escapes); }

void write_compact(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::null:
      out.append("null", 4);
      return;
    case Kind::boolean:
      if (value.as_bool()) out.append("true", 4);
      else out.append("false", 5);
      return;
    case Kind::number:
      // The stored text is written unchanged, so "1.50" stays "1.50" and "1e400" stays "1e400".
      out.append(value.number_text());
      return;
    case Kind::string:
      write_string(out, value.as_string());
      return;
    case Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const Value& element : value.as_array()) {
        // The comma comes before every element but the first, so none trails the last.
        if (!first) out.push_back(',');
        first = false;
        write_compact(out, element);
      }
      out.push_back(']');
      return;
    }
    case Kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, key);
        out.push_back(':');
        write_compact(out, member);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string to_compact(const Value& value) {
  std::string out;
  write_compact(out, value);
  return out;
}

// indent is the nesting level of the line on which the value starts: its inner lines are
// indented by indent + 1 levels of two spaces and its closing bracket by indent levels.
void write_pretty(std::string& out, const Value& value, int indent) {
  switch (value.kind()) {
    case Kind::array: {
      const Array& array = value.as_array();
      if (array.empty()) {
        out.append("[]", 2);
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const Value& element : array) {
        if (!first) out.push_back(',');
        first = false;
        // Tracing [1,[2]] at indent 0 gives "[\n  1,\n  [\n    2\n  ]\n]".
        write_indent(out, indent + 1);
        write_pretty(out, element, indent + 1);
      }
      write_indent(out, indent);
      out.push_back(']');
      return;
    }
    case Kind::object: {
      const Object& object = value.as_object();
      if (object.empty()) {
        out.append("{}", 2);
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : object) {
        if (!first) out.push_back(',');
        first = false;
        write_indent(out, indent + 1);
        write_string(out, key);
        // Unlike the compact form, a space follows the colon.
        out.append(": ", 2);
        write_pretty(out, member, indent + 1);
      }
      write_indent(out, indent);
      out.push_back('}');
      return;
    }
    default:
      // Scalars have no inner lines, so the compact form is their pretty form.
      write_compact(out, value);
      return;
  }
}

std::string to_pretty(const Value& value) {
  std::string out;
  write_pretty(out, value, 0);
  return out;
}

}  // namespace velquor::json
