/*
 * Converts between 16 UUID bytes and text. parse_uuid picks a shape by length alone and hands the
 * 32 or 36 hexadecimal digits to read_digits. format_uuid writes the lower-case hyphenated form,
 * and format_uuid_v4 sets the version and variant bits first.
 */
#include "core/uuid.hpp"

namespace velquor {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 32 digits, skipping a hyphen exactly where the hyphenated form has one.
std::optional<UuidBytes> read_digits(std::string_view text, bool hyphenated) {
  UuidBytes bytes{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // With pos counting characters, byte 4 starts at 8, so the hyphens sit at 8, 13, 18 and 23. A
    // hyphen anywhere else reaches hex_value and fails.
    if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int high = hex_value(text[pos]);
    const int low = hex_value(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "aF", high 10 and low 15 give 0xAF.
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    pos += 2;
  }
  return bytes;
}

constexpr std::string_view urn_prefix = "urn:uuid:";

}  // namespace

std::optional<UuidBytes> parse_uuid(std::string_view text) {
  switch (text.size()) {
    case 32:
      return read_digits(text, false);
    case 36:
      return read_digits(text, true);
    case 38:
      // Only the two outer characters are checked; the 36 characters between them go through the
      // hyphenated reader.
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return read_digits(text.substr(1, 36), true);
    case 45:
      if (!text.starts_with(urn_prefix)) return std::nullopt;
      return read_digits(text.substr(urn_prefix.size()), true);
    default:
      return std::nullopt;
  }
}

bool is_uuid_text(std::string_view text) { return parse_uuid(text).has_value(); }

std::string format_uuid(const UuidBytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string format_uuid_v4(UuidBytes bytes) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx (RFC 9562)
  return format_uuid(bytes);
}

}  // namespace velquor
