/*
 * Converts between UTF-16 and WTF-8. utf16_to_wtf8 joins valid surrogate pairs and writes each
 * lone surrogate in the three-byte form that UTF-8 forbids. wtf8_to_utf16 looks for those forms
 * before it falls back to the strict UTF-8 decoder, which would turn them into U+FFFD.
 */
#include "core/text/wtf8.hpp"

#include "core/text/utf8.hpp"

namespace velquor::text {

namespace {

void append_code_point(std::string& out, char32_t c) {
  // Surrogates skip encode_scalar, which would replace them. Example: 0xD800 gives ED A0 80.
  if (c >= 0xD800 && c <= 0xDFFF) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return;
  }
  encode_scalar(out, c);
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// A surrogate in its three-byte form at pos, or 0.
char16_t surrogate_at(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size()) return 0;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  const auto b2 = static_cast<unsigned char>(text[pos + 2]);
  // ED followed by A0..BF is exactly the surrogate range. A return of 0 cannot be confused with a
  // surrogate, because no surrogate is 0.
  if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || b2 < 0x80 || b2 > 0xBF) return 0;
  return static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

}  // namespace

std::string utf16_to_wtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one joins into one code point. Any other surrogate goes
    // on alone to append_code_point.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_code_point(out, c);
  }
  return out;
}

std::u16string wtf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (const char16_t high = surrogate_at(text, pos); high != 0) {
      // Only a high form followed by a low form joins. A low form first, or a high form with no
      // low form after it, is copied as one lone unit.
      const char16_t low = high <= 0xDBFF ? surrogate_at(text, pos + 3) : 0;
      if (low >= 0xDC00) {
        append_utf16(out, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00));
        pos += 6;
      } else {
        out += high;
        pos += 3;
      }
      continue;
    }
    const DecodedScalar d = decode_scalar_at(text, pos);
    append_utf16(out, d.scalar);
    pos += d.length;
  }
  return out;
}

}  // namespace velquor::text
