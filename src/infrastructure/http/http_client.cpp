/*
 * Helpers shared by both transports: header lookup on ReplyHead, the loopback test, and detail
 * helpers for trimming, Content-Length parsing and checking header text before it is sent.
 */
#include "infrastructure/http/http_client.hpp"

#include <charconv>

#include "core/url/url.hpp"
#include "infrastructure/http/reply_head_text.hpp"

namespace velquor::http {

namespace detail {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads no sign, so "-1" fails. "12 " fails because the parse must reach the end of
  // the text.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool sendable_header(const Header& header) {
  // A CR or LF in either part, or a colon in the name, would end the field early and start another
  // line, so such a header is not sendable.
  return header.name.find_first_of(":\r\n") == std::string::npos && header.value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace detail

const std::string* ReplyHead::header(std::string_view lower_name) const {
  for (const Header& field : headers) {
    // The comparison is exact, so the caller must pass the name in lower case.
    if (field.name == lower_name) return &field.value;
  }
  return nullptr;
}

bool is_loopback_url(std::string_view text) {
  const auto parsed = url::parse_absolute(text);
  if (!parsed || !parsed->host) return false;
  const std::string& host = *parsed->host;
  if (host == "localhost" || host.ends_with(".localhost") || host == "[::1]") return true;
  // Any host made only of digits and dots that starts with "127." counts, such as 127.0.0.1. A
  // name like 127.example fails the character test.
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace velquor::http
