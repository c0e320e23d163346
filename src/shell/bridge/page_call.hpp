#pragma once
// The message that the bridge script posts for one invoke, read into what the command layer
// needs. The script writes {"command": name, "arguments": value, "channels": [id, ...]}, or
// {"command": name, "raw": Base64} for a byte body; "channels" lists the ids of the page's
// channel objects found in the arguments, the only ones the call may stream to.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/json/value.hpp"
#include "desktop/bridge/invocation.hpp"

namespace velquor::shell {

struct PageCall {
  std::string command;
  std::variant<json::Value, desktop::RawBody> arguments;
  std::vector<std::uint64_t> channel_ids;
};

// The error is the rejection text the page receives.
tl::expected<PageCall, std::string> read_page_call(std::string_view message);

// The channel id that an argument value names ({"__channel": id}, nothing else in the object),
// when it is one of the call's channels; nothing otherwise.
std::optional<std::uint64_t> named_channel(const json::Value& value, std::span<const std::uint64_t> call_channels);

}  // namespace velquor::shell
