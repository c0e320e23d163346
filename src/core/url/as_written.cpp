/*
 * Checks that an address text avoids characters the URL reader would rewrite, and that the host
 * written in it is the parsed host. written_host cuts the host out of the raw text. shows_its_host
 * compares that host with the parsed one, first ignoring ASCII case and then through the host's
 * Unicode form.
 */
#include "core/url/as_written.hpp"

#include "core/text/ascii_case.hpp"
#include "core/text/case_mapping.hpp"
#include "core/text/unicode.hpp"
#include "core/url/host.hpp"

namespace velquor::url {
namespace {

// The host as the text shows it: after "//", up to the path, query or fragment, without user
// information and port.
std::string_view written_host(std::string_view after_slashes) {
  // Example: 'user@[::1]:80/x' gives '[::1]'; rfind takes the last '@' as the end of the user
  // information. A '[' without a ']' gives an empty host, since npos + 1 wraps to 0.
  std::string_view authority = after_slashes.substr(0, after_slashes.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool holds_only_address_characters(std::string_view text) {
  return text.find('\\') == std::string_view::npos && !text::contains_white_space_or_control(text);
}

bool shows_its_host(std::string_view text, const Url& parsed) {
  const std::size_t scheme_end = parsed.scheme.size();
  // The scheme is matched by its length only. The text must have ':' and '//' right after it.
  if (text.size() < scheme_end + 3 || text[scheme_end] != ':' || text.substr(scheme_end + 1, 2) != "//") return false;
  // A URL without a host never shows one.
  if (!parsed.host) return false;
  const std::string_view shown = written_host(text.substr(scheme_end + 3));
  if (text::equal_ignoring_ascii_case(shown, *parsed.host)) return true;
  const auto unicode = domain_to_unicode(*parsed.host);
  // Both sides are full-lower-cased, so a domain written in Unicode in any case matches the
  // Unicode form of the ASCII host. A host that domain_to_unicode cannot convert does not match.
  return unicode && text::to_lower_unicode(shown) == text::to_lower_unicode(*unicode);
}

bool reads_as_written(std::string_view text, const Url& parsed) {
  return holds_only_address_characters(text) && shows_its_host(text, parsed);
}

}  // namespace velquor::url
