#pragma once
// Reads the `request` argument of an invocation. Every failure is the invalid-argument rejection
// of the whole call, naming the argument, the command and the reason; no reply envelope follows.

#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "desktop/bridge/invocation.hpp"
#include "desktop/contract/request.hpp"

namespace velquor::desktop {

std::string invalid_argument_text(std::string_view command, std::string_view reason);

template <typename P>
tl::expected<contract::Request<P>, std::string> parse_request(std::string_view command,
                                                              const std::variant<json::Value, RawBody>& arguments) {
  if (std::holds_alternative<RawBody>(arguments)) {
    return tl::unexpected(invalid_argument_text(command, "expected a value for key `request` but the call carried bytes"));
  }
  const json::Value* request = std::get<json::Value>(arguments).find("request");
  if (request == nullptr) {
    return tl::unexpected(invalid_argument_text(command, "missing required key `request`"));
  }
  auto read = contract::read_request<P>(*request);
  if (!read) return tl::unexpected(invalid_argument_text(command, read.error()));
  return std::move(*read);
}

}  // namespace velquor::desktop
