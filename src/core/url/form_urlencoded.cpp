/*
 * Splits a query on '&' and each piece at its first '='. Names and values are then decoded by
 * decode_part: '+' to space, percent-decoding, then repair to valid UTF-8.
 */
#include "core/url/form_urlencoded.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"
#include "core/url/percent_encoding.hpp"

namespace velquor::url {
namespace {

std::string decode_part(std::string_view bytes) {
  std::string spaced(bytes);
  // '+' becomes a space before percent-decoding, so '%2B' still yields a literal '+'.
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return text::make_valid_utf8(percent_decode(spaced));
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
  std::vector<FormPair> pairs;
  while (true) {
    const std::size_t amp = input.find('&');
    const std::string_view piece = input.substr(0, amp);
    // Empty pieces, as in 'a&&b' or after a trailing '&', add no pair.
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      const std::string_view name = piece.substr(0, equals);
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
      pairs.push_back(FormPair{decode_part(name), decode_part(value)});
    }
    if (amp == std::string_view::npos) break;
    // Each piece is consumed together with its '&'. After the last piece amp is npos and the loop
    // ends. Example: 'a=1&b' gives (a, 1) and (b, empty).
    input.remove_prefix(amp + 1);
  }
  return pairs;
}

}  // namespace velquor::url
