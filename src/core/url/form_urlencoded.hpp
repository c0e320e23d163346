#pragma once
// The URL Standard's application/x-www-form-urlencoded parser, as a URL's query is read into
// name and value pairs.

#include <string>
#include <string_view>
#include <vector>

namespace velquor::url {

struct FormPair {
  std::string name;
  std::string value;
};

// The pairs in order: split on "&", empty pieces skipped, each split at its first "=" (no "="
// gives an empty value), "+" read as a space, then percent-decoded and read as UTF-8 with U+FFFD
// for invalid sequences.
std::vector<FormPair> parse_form_urlencoded(std::string_view input);

}  // namespace velquor::url
