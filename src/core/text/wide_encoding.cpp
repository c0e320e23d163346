/*
 * Guesses UTF-16 or UTF-32 from the first four bytes. Byte-order marks are tested first, then the
 * pattern of zero bytes around one ASCII character, in either byte order.
 */
#include "core/text/wide_encoding.hpp"

namespace velquor::text {

std::optional<std::string_view> wide_unicode_encoding(std::string_view bytes) {
  // Positions past the end read as 0x100, which matches neither zero, a mark byte nor ASCII. Short
  // inputs therefore fail each test instead of reading out of range.
  auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
  // Marks first; the UTF-32 little-endian mark begins with the UTF-16 one.
  if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return "UTF-32";
  if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return "UTF-32";
  if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)) return "UTF-16";
  auto ascii = [](unsigned c) { return c != 0 && c < 0x80; };
  // '{' in UTF-32LE is 7B 00 00 00 and in UTF-32BE is 00 00 00 7B. These are tested before the
  // UTF-16 patterns, which they would also match.
  if (ascii(at(0)) && at(1) == 0 && at(2) == 0 && at(3) == 0) return "UTF-32";
  if (at(0) == 0 && at(1) == 0 && at(2) == 0 && ascii(at(3))) return "UTF-32";
  if ((ascii(at(0)) && at(1) == 0) || (at(0) == 0 && ascii(at(1)))) return "UTF-16";
  return std::nullopt;
}

}  // namespace velquor::text
