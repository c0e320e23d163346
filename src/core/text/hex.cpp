/*
 * Converts bytes to and from lower-case hexadecimal. from_hex runs is_hex over the whole text
 * first, so its decoding loop never meets an odd length or a bad digit.
 */
#include "core/text/hex.hpp"

namespace velquor::text {

namespace {

constexpr char digits_of[] = "0123456789abcdef";

int nibble(char digit) {
  // Upper-case digits fall through to -1, so "AB" is not accepted.
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::string to_hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    out.push_back(digits_of[value >> 4]);
    out.push_back(digits_of[value & 0x0F]);
  }
  return out;
}

bool is_hex(std::string_view digits) {
  if (digits.size() % 2 != 0) return false;
  for (const char digit : digits) {
    if (nibble(digit) < 0) return false;
  }
  return true;
}

std::optional<std::string> from_hex(std::string_view digits) {
  if (!is_hex(digits)) return std::nullopt;
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    // Two digits make one byte: "a5" gives 10 << 4 | 5 = 0xA5.
    out.push_back(static_cast<char>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
  }
  return out;
}

}  // namespace velquor::text
