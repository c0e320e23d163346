#pragma once
// Whether an address text means what it shows. The URL reader repairs many texts quietly (a
// backslash read as "/", a missing "//", zero-width or full-width characters mapped away), and
// another reader of the same text may take a different host; an address that is stored and
// handed to other programs must leave no room for that.

#include <string_view>

#include "core/url/url.hpp"

namespace velquor::url {

// No backslash, white space or control character: each of them is dropped, percent-encoded or
// read as "/" by the reader, and read otherwise by others.
bool holds_only_address_characters(std::string_view text);

// `text` is the input `parsed` came from, without surrounding white space. True when it has "//"
// right after the scheme and the host written there is the reader's host (ignoring case; a domain
// may be written in Unicode).
bool shows_its_host(std::string_view text, const Url& parsed);

// Both of the above.
bool reads_as_written(std::string_view text, const Url& parsed);

}  // namespace velquor::url
