/*
 * Implements the UTF-8 functions of its header on one decoder, decode_scalar_at, which reads
 * either one scalar or one maximal invalid subpart at a byte offset. Every walking function goes
 * through for_each_scalar, so validation, counting, UTF-16 conversion, repair and slicing all
 * split a text into the same characters. Encoding runs the other way: encode_scalar writes one
 * scalar and turns a non-scalar into U+FFFD, and encode_scalars and the repair functions build on
 * it.
 */
#include "core/text/utf8.hpp"

namespace velquor::text {

namespace {

// Continuation bytes have the form 10xxxxxx. Masking the top two bits and comparing with 0x80
// picks out 0x80..0xBF.
constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The allowed range of the second byte for each lead byte (Unicode Table 3-7). Narrowing the
// second byte is what rules out overlong forms, surrogates and values above U+10FFFF.
struct LeadInfo {
  std::size_t length;  // 0: not a lead byte
  unsigned char second_low;
  unsigned char second_high;
};

// C0, C1, F5..FF and bare continuation bytes fall through to length 0. E0 and ED are tested before
// the E1..EF range that holds them; in the other order they would get the full 80..BF range.
// Example: E0 80 80, an overlong U+0000, stops at E0, and ED's limit of 9F excludes D800..DFFF.
constexpr LeadInfo lead_info(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

DecodedScalar decode_scalar_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // An ASCII byte decodes to itself in one byte.
  if (lead < 0x80) return {lead, 1, true};
  const LeadInfo info = lead_info(lead);
  // A byte that cannot start a sequence is a maximal subpart of one byte.
  if (info.length == 0) return {replacement_character, 1, false};

  // Keeps the lead's payload bits: 5 for a two-byte lead, 4 for three, 3 for four. Example: E2 82
  // AC gives 0x2, then 0x82, then 0x20AC.
  char32_t value = lead & (info.length == 2 ? 0x1F : info.length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < info.length; ++i) {
    // A text that ends in the middle of a sequence has the i bytes seen so far replaced by one
    // U+FFFD.
    if (pos + i >= text.size()) return {replacement_character, i, false};
    const auto b = static_cast<unsigned char>(text[pos + i]);
    // Only the second byte is checked against the table's range. Later bytes only need to be
    // continuations, since the second byte has already fixed the range.
    const bool fits = i == 1 ? (b >= info.second_low && b <= info.second_high) : is_continuation(b);
    // The maximal subpart ends before the first byte that cannot continue the sequence.
    if (!fits) return {replacement_character, i, false};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, info.length, true};
}

bool is_valid_utf8(std::string_view text) {
  // The walk stops at the first invalid subpart, because the visitor returns false there.
  return for_each_scalar(text, [](const DecodedScalar& d, std::size_t) { return d.valid; });
}

std::u32string decode_scalars(std::string_view text) {
  std::u32string out;
  // There is at most one scalar per byte, so the byte count is enough capacity.
  out.reserve(text.size());
  for_each_scalar(text, [&](const DecodedScalar& d, std::size_t) { out.push_back(d.scalar); });
  return out;
}

void encode_scalar(std::string& out, char32_t c) {
  if (!is_scalar_value(c)) c = replacement_character;
  // Example: U+00E9 is below 0x800 and gives C3 A9 (0xC0|0x03, then 0x80|0x29).
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_scalars(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) encode_scalar(out, c);
  return out;
}

void append_valid_utf8(std::string& out, std::string_view text) {
  std::size_t run_start = 0;  // valid bytes are copied in runs, not one scalar at a time
  for_each_scalar(text, [&](const DecodedScalar& d, std::size_t pos) {
    // Valid scalars only lengthen the current run. Each invalid subpart flushes the run before it,
    // writes EF BF BD and starts a new run after itself. Example: 'a', FF, 'b' appends 'a' and
    // U+FFFD here, and 'b' in the final append.
    if (d.valid) return;
    out.append(text.substr(run_start, pos - run_start));
    encode_scalar(out, replacement_character);
    run_start = pos + d.length;
  });
  // Appends the bytes after the last invalid subpart, or the whole text when there is none.
  out.append(text.substr(run_start));
}

std::string make_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_valid_utf8(out, text);
  return out;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for_each_scalar(text, [&](const DecodedScalar&, std::size_t) { ++count; });
  return count;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  // Scalars above U+FFFF need a surrogate pair. An invalid subpart counts as the single unit of
  // its U+FFFD.
  for_each_scalar(text, [&](const DecodedScalar& d, std::size_t) { units += d.scalar > 0xFFFF ? 2 : 1; });
  return units;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for_each_scalar(text, [&](const DecodedScalar& d, std::size_t) {
    if (d.scalar > 0xFFFF) {
      // Example: U+1F600 minus 0x10000 is 0xF600, which gives D83D and DE00.
      const char32_t v = d.scalar - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(d.scalar));
    }
  });
  return out;
}

std::string_view prefix_scalars(std::string_view text, std::size_t n) {
  std::size_t end = 0;
  std::size_t taken = 0;
  for_each_scalar(text, [&](const DecodedScalar& d, std::size_t pos) {
    // Returning false once n characters are taken stops the walk, so end stays just after the last
    // character taken. An n of 0 gives an empty view.
    if (taken == n) return false;
    ++taken;
    end = pos + d.length;
    return true;
  });
  return text.substr(0, end);
}

std::string_view suffix_scalars(std::string_view text, std::size_t n) {
  // Decoding runs forwards only: maximal subparts are defined from the left, so walking back
  // from the end could cut an invalid run differently.
  const std::size_t total = scalar_count(text);
  if (n >= total) return text;
  // Example: with five characters and n = 2, the prefix of three is cut off and the last two
  // remain.
  return text.substr(prefix_scalars(text, total - n).size());
}

}  // namespace velquor::text
