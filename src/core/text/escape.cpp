#include "core/text/escape.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/text/utf8.hpp"

namespace velquor::text {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The high bit of each byte of w that equals b.
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char b) {
  const std::uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighBits;
}

// Offset of the first byte at or after `from` that needs a look, or text.size(): '"', '\',
// bytes below 0x20, DEL when it is escaped, and bytes above 0x7F when some of those characters are.
// The rules are template arguments, so the common JSON scan carries no tests for the others.
template <bool Delete, bool High>
std::size_t next_look(std::string_view text, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      // Bytes below 0x20 (bytes >= 0x80 are excluded by ~w), '"' and '\'.
      std::uint64_t mask = ((w - 0x2020202020202020ull) & ~w & kHighBits) | bytes_equal(w, '"') | bytes_equal(w, '\\');
      if constexpr (Delete) mask |= bytes_equal(w, 0x7F);
      if constexpr (High) mask |= w & kHighBits;
      // The lowest flagged byte is exact (false positives only occur above a true one).
      if (mask) return i + (static_cast<std::size_t>(std::countr_zero(mask)) >> 3);
      i += 8;
    }
  }
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x20 || c == '"' || c == '\\' || (Delete && c == 0x7F) || (High && c >= 0x80)) {
      return i;
    }
  }
  return n;
}

bool escaped_above_ascii(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

void append_hex4(std::string& out, char32_t c, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const char b[6] = {'\\', 'u', digits[(c >> 12) & 0xF], digits[(c >> 8) & 0xF], digits[(c >> 4) & 0xF], digits[c & 0xF]};
  out.append(b, 6);
}

// One escape for the byte at text[at], which next_look stopped at; the offset after it.
std::size_t append_escape(std::string& out, std::string_view text, std::size_t at, const EscapeRules& rules) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c >= 0x80) {
    const DecodedScalar d = decode_scalar_at(text, at);
    if (escaped_above_ascii(d.scalar)) {
      append_hex4(out, d.scalar, rules.upper_case_hex);
    } else {
      out.append(text.data() + at, d.length);
    }
    return at + d.length;
  }
  if (c == '"' || c == '\\') {
    const char b[2] = {'\\', static_cast<char>(c)};
    out.append(b, 2);
    return at + 1;
  }
  if (rules.short_forms) {
    const char* short_form = nullptr;
    switch (c) {
      case '\b': short_form = "\\b"; break;
      case '\t': short_form = "\\t"; break;
      case '\n': short_form = "\\n"; break;
      case '\f': short_form = "\\f"; break;
      case '\r': short_form = "\\r"; break;
      default: break;
    }
    if (short_form != nullptr) {
      out.append(short_form, 2);
      return at + 1;
    }
  }
  append_hex4(out, c, rules.upper_case_hex);
  return at + 1;
}

template <bool Delete, bool High>
void append_escaped_valid(std::string& out, std::string_view text, const EscapeRules& rules) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = next_look<Delete, High>(text, start);
    out.append(text.data() + start, stop - start);
    if (stop == text.size()) return;
    start = append_escape(out, text, stop, rules);
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, const EscapeRules& rules) {
  // Outside text (paths, child output, bodies) may carry bytes that are not UTF-8; the output must
  // still be valid, so those bytes become U+FFFD here, once for every format.
  std::string repaired;
  if (!is_valid_utf8(text)) {
    repaired = make_valid_utf8(text);
    text = repaired;
  }
  if (rules.unicode_controls) {
    if (rules.delete_character) return append_escaped_valid<true, true>(out, text, rules);
    return append_escaped_valid<false, true>(out, text, rules);
  }
  if (rules.delete_character) return append_escaped_valid<true, false>(out, text, rules);
  append_escaped_valid<false, false>(out, text, rules);
}

void append_quoted(std::string& out, std::string_view text, const EscapeRules& rules) {
  out.push_back('"');
  append_escaped(out, text, rules);
  out.push_back('"');
}

}  // namespace velquor::text
