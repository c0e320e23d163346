#pragma once
// Absolute URLs as browsers read them (the WHATWG URL Standard's basic parser without a base URL
// and without state override): special schemes with their hosts (domains through UTS #46, IPv4
// in every legacy notation, IPv6), opaque hosts and paths of other schemes, dot segments, and
// percent-encoding by component. Locale-free; the input is UTF-8 text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  // Serialized host: a lower-case ASCII domain, dotted IPv4, "[...]" IPv6, an opaque host, or the
  // empty host (file URLs, "foo://"). None when the URL has no authority at all.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  // Segments of a hierarchical path, or the single text of an opaque path ("mailto:x").
  std::vector<std::string> path;
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"; present but empty for a bare "?"
  std::optional<std::string> fragment;  // without "#"; present but empty for a bare "#"

  bool special() const;
  // The URL's normalised text (the standard's serializer, fragment included).
  std::string href() const;
};

// http, https, ws, wss, ftp, file.
bool is_special_scheme(std::string_view scheme);

// The parsed URL, or none where the standard's parser returns failure (no scheme, an invalid
// host or port, text that is not UTF-8, ...).
std::optional<Url> parse_absolute(std::string_view input);

}  // namespace velquor::url
