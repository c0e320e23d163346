/*
 * Checks and converts canonical decimal texts. canonical_digits is the shared test (non-empty,
 * digits only, no leading zero) for signed texts of any length and for unsigned 128-bit parsing.
 */
#include "core/text/integer_text.hpp"

#include <algorithm>

namespace velquor::integer_text {

namespace {
bool canonical_digits(std::string_view digits) {
  if (digits.empty()) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return digits.size() == 1 || digits.front() != '0';
}
}  // namespace

bool is_signed_integer_text(std::string_view text) {
  // Only the sign is removed, so "-0" passes and "-" alone fails as empty digits.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return canonical_digits(text);
}

std::optional<u128> parse_u128(std::string_view text) {
  if (!canonical_digits(text)) return std::nullopt;
  const u128 max = ~u128{0};
  u128 value = 0;
  for (char c : text) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Rejects a digit that would push value * 10 + digit past 2^128 - 1, before the multiplication
    // can wrap.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string to_decimal(u128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value > 0) {
    // Digits come out least significant first and are reversed below: 120 builds "021" and returns
    // "120".
    digits += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::optional<u128> checked_add(u128 value, u128 addend) {
  // The sum fits only when value is at most the maximum minus addend.
  if (value > ~u128{0} - addend) return std::nullopt;
  return value + addend;
}

}  // namespace velquor::integer_text
