#pragma once
// UTF-8 rules shared by every layer: validation, decoding to Unicode scalar values, encoding, and
// the repair of outside bytes (invalid sequences become U+FFFD, one per maximal subpart, the way
// the WHATWG encoding standard and browsers do it).
//
// Counting and slicing functions treat each maximal invalid subpart as one character (the U+FFFD
// it would become), so they give the same answers on a text before and after make_valid_utf8.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace velquor::text {

inline constexpr char32_t replacement_character = U'\uFFFD';

// True for the code points that UTF-8 may encode: up to U+10FFFF, surrogates excluded.
constexpr bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// One step of decoding: the scalar at a position and the number of bytes it spans. When the bytes
// there are not a well-formed sequence, `valid` is false, `scalar` is U+FFFD and `length` is the
// length of the maximal subpart (at least 1), i.e. the bytes that one U+FFFD replaces.
struct DecodedScalar {
  char32_t scalar;
  std::size_t length;
  bool valid;
};

// Decodes at byte offset `pos`, which must be less than text.size().
DecodedScalar decode_scalar_at(std::string_view text, std::size_t pos);

// Calls visit(decoded, byte_offset) for each character in order. A visitor that returns bool
// stops the walk by returning false; for_each_scalar then returns false too.
template <typename Visitor>
bool for_each_scalar(std::string_view text, Visitor&& visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar d = decode_scalar_at(text, pos);
    if constexpr (std::is_same_v<decltype(visit(d, pos)), bool>) {
      if (!visit(d, pos)) return false;
    } else {
      visit(d, pos);
    }
    pos += d.length;
  }
  return true;
}

bool is_valid_utf8(std::string_view text);

// Every scalar of the text; each maximal invalid subpart decodes to one U+FFFD.
std::u32string decode_scalars(std::string_view text);

// Appends the UTF-8 form of a scalar; a value that is no scalar (a surrogate, above U+10FFFF)
// appends U+FFFD instead.
void encode_scalar(std::string& out, char32_t scalar);
std::string encode_scalars(std::u32string_view scalars);

// Appends the text with every maximal invalid subpart replaced by U+FFFD (EF BF BD).
void append_valid_utf8(std::string& out, std::string_view text);
std::string make_valid_utf8(std::string_view text);

// The number of characters (Unicode scalar values; the byte count is text.size()).
std::size_t scalar_count(std::string_view text);

// The number of UTF-16 code units the text takes (2 for every scalar above U+FFFF).
std::size_t utf16_length(std::string_view text);
std::u16string to_utf16(std::string_view text);

// The first / last n characters as a view into the text (the whole text when it has fewer).
// The views never split a character; invalid bytes stay as they are.
std::string_view prefix_scalars(std::string_view text, std::size_t n);
std::string_view suffix_scalars(std::string_view text, std::size_t n);

}  // namespace velquor::text
