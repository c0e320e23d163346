#pragma once
// The script the shell puts into the page before any of the page's own scripts run
// (src/shell/bridge/bridge.js, compiled in at build time).

#include <string_view>

namespace velquor::shell {

// Name of the script message handler that carries every invoke.
inline constexpr std::string_view bridge_handler_name = "velquor";

// The window property holding the replies the shell prepared for the page's start-up (a JSON
// text, see start_replies.hpp); the bridge script takes it in and deletes it.
inline constexpr std::string_view prepared_replies_property = "__VELQUOR_PREPARED__";

// Defines the page's marker window.__VELQUOR__ = {invoke, Channel}; see bridge.js.
std::string_view bridge_script();

// Function body run in the page for one channel message; its arguments are `id`, `seq` and
// `body` (the message's JSON text).
inline constexpr std::string_view channel_delivery_body = "window.__VELQUOR__.__deliver(id, seq, body);";

}  // namespace velquor::shell
