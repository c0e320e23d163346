#include "core/json/writer.hpp"

#include "core/text/utf8.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace velquor::json {
namespace {

// True for the bytes that are written escaped: '"', '\' and everything below 0x20.
constexpr auto make_escape_table() {
  struct Table {
    bool c[256];
  } t{};
  for (int i = 0; i < 0x20; ++i) t.c[i] = true;
  t.c[static_cast<unsigned char>('"')] = true;
  t.c[static_cast<unsigned char>('\\')] = true;
  return t;
}
constexpr auto kNeedsEscape = make_escape_table();

// Offset of the first byte at or after from that needs an escape, or text.size().
inline std::size_t next_escape(std::string_view text, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = from;
  const std::size_t n = text.size();
  if constexpr (std::endian::native == std::endian::little) {
    while (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      // Bytes below 0x20 (bytes >= 0x80 are excluded by ~w), '"' and '\'.
      const std::uint64_t ctrl = (w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull;
      const std::uint64_t xq = w ^ 0x2222222222222222ull;
      const std::uint64_t quote = (xq - 0x0101010101010101ull) & ~xq & 0x8080808080808080ull;
      const std::uint64_t xb = w ^ 0x5C5C5C5C5C5C5C5Cull;
      const std::uint64_t bslash = (xb - 0x0101010101010101ull) & ~xb & 0x8080808080808080ull;
      const std::uint64_t mask = ctrl | quote | bslash;
      if (mask) return i + (static_cast<std::size_t>(std::countr_zero(mask)) >> 3);
      i += 8;
    }
  }
  while (i < n && !kNeedsEscape.c[p[i]]) ++i;
  return i;
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    case '\b': out.append("\\b", 2); return;
    case '\t': out.append("\\t", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\f': out.append("\\f", 2); return;
    case '\r': out.append("\\r", 2); return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char b[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(b, 6);
    }
  }
}

void write_indent(std::string& out, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(level < 0 ? 0 : level) * 2, ' ');
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  // Outside text (paths, child output, bodies) may carry bytes that are not UTF-8; the reply
  // must still be valid JSON, so those bytes become U+FFFD here, once for every writer.
  std::string repaired;
  if (!text::is_valid_utf8(text)) {
    repaired = text::make_valid_utf8(text);
    text = repaired;
  }
  out.push_back('"');
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = next_escape(text, start);
    out.append(text.data() + start, stop - start);
    if (stop == text.size()) break;
    append_escape(out, static_cast<unsigned char>(text[stop]));
    start = stop + 1;
  }
  out.push_back('"');
}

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
      out.append(value.number_text());
      return;
    case Kind::string:
      write_string(out, value.as_string());
      return;
    case Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const Value& element : value.as_array()) {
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
        out.append(": ", 2);
        write_pretty(out, member, indent + 1);
      }
      write_indent(out, indent);
      out.push_back('}');
      return;
    }
    default:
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
