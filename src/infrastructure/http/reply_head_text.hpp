#pragma once
// Small text rules both HTTP client implementations read reply heads with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/http/http_client.hpp"

namespace velquor::http::detail {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Without the spaces, tabs and line ends around it.
std::string_view trim(std::string_view text);

// A Content-Length value: digits only.
std::optional<std::uint64_t> parse_length(std::string_view text);

// A header name and value the client may send: no line break anywhere, no colon in the name.
bool sendable_header(const Header& header);

inline Failure failure(FailureKind kind, std::string detail = {}, bool timed_out = false) {
  return Failure{kind, std::move(detail), timed_out};
}

}  // namespace velquor::http::detail
