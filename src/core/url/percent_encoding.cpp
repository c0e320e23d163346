/*
 * Percent-encodes one code point at a time by converting it to UTF-8 and testing each byte against
 * the chosen encode set, and turns "%XX" escapes back into raw bytes. The decoder does not check
 * that its output is valid UTF-8, since any byte value can come out of an escape.
 */
#include "core/url/percent_encoding.hpp"

#include "core/text/utf8.hpp"

namespace velquor::url {
namespace {

bool in_set(unsigned char byte, EncodeSet set) {
  // Every set encodes C0 controls and every byte from 0x7F up, so the UTF-8 bytes of any non-ASCII
  // code point are always encoded; the cases below only add printable ASCII characters.
  if (byte <= 0x1F || byte > 0x7E) return true;
  const auto in = [byte](std::string_view chars) { return chars.find(static_cast<char>(byte)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return in(" \"<>`");
    case EncodeSet::query:
      return in(" \"#<>");
    case EncodeSet::special_query:
      return in(" \"#<>'");
    case EncodeSet::path:
      return in(" \"#<>?`{}");
    case EncodeSet::userinfo:
      return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string bytes;
  text::encode_scalar(bytes, code_point);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_set(byte, set)) {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two more characters after it, and both must be hexadecimal; a trailing "%" or
    // one followed by "zz" is copied as it stands. Example: "a%41" gives "aA".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>((high << 4) | low);
        // Skips the two digits; the loop's own increment then moves past the second one.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace velquor::url
