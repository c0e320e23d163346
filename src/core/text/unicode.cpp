/*
 * Scans UTF-8 text scalar by scalar, using decode_scalar_at and for_each_scalar, for white space
 * and control characters. Invalid bytes never match a predicate, so they are never trimmed and
 * never removed.
 */
#include "core/text/unicode.hpp"

#include "core/text/utf8.hpp"

namespace velquor::text {

namespace {

template <typename Predicate>
bool any_scalar(std::string_view text, Predicate matches) {
  // The callback returns false at the first valid matching scalar. any_scalar is true exactly when
  // for_each_scalar then returns false.
  return !for_each_scalar(text, [&](const DecodedScalar& d, std::size_t) { return !(d.valid && matches(d.scalar)); });
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedScalar d = decode_scalar_at(text, begin);
    // Leading trimming stops at the first invalid byte or at the first scalar that is not white
    // space.
    if (!d.valid || !is_unicode_white_space(d.scalar)) break;
    begin += d.length;
  }
  // The end of the last character that is not white space; found forwards so that invalid bytes
  // are grouped exactly as decoding groups them.
  const std::string_view rest = text.substr(begin);
  std::size_t end = 0;
  for_each_scalar(rest, [&](const DecodedScalar& d, std::size_t pos) {
    // end follows the end of the last kept scalar. If rest is all white space, end stays 0 and the
    // result is empty.
    if (!d.valid || !is_unicode_white_space(d.scalar)) end = pos + d.length;
  });
  return rest.substr(0, end);
}

bool contains_unicode_white_space(std::string_view text) {
  return any_scalar(text, [](char32_t c) { return is_unicode_white_space(c); });
}

bool contains_control_character(std::string_view text) {
  return any_scalar(text, [](char32_t c) { return is_control_character(c); });
}

bool contains_white_space_or_control(std::string_view text) {
  return any_scalar(text, [](char32_t c) { return is_unicode_white_space(c) || is_control_character(c); });
}

std::string remove_control_characters(std::string_view text, std::u32string_view keep) {
  std::string out;
  out.reserve(text.size());
  for_each_scalar(text, [&](const DecodedScalar& d, std::size_t pos) {
    // keep names control characters to preserve, such as U"\n" for line feeds. Invalid bytes are
    // copied unchanged, not repaired.
    if (!d.valid || !is_control_character(d.scalar) || keep.find(d.scalar) != std::u32string_view::npos) {
      out.append(text.substr(pos, d.length));
    }
  });
  return out;
}

}  // namespace velquor::text
