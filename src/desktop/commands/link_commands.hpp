#pragma once
// The three link commands: an official page or any web page the front end shows, opened with the
// system's handler, and the official WorkBuddy download link looked up for a platform.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "desktop/bridge/invocation.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

// The page of an official destination ("codex", ..., "velquor"), matched exactly.
std::optional<std::string_view> official_page(std::string_view destination);

// The address to open for a web link: only http and https with a host and no user or password,
// in its serialised form (INPUT_INVALID otherwise).
Result<std::string> web_link_address(std::string_view received);

asio::awaitable<void> official_link_open(Invocation invocation, AppHandle app);
asio::awaitable<void> web_link_open(Invocation invocation, AppHandle app);
// One blocking job; a job that does not complete answers DOWNLOAD_LINK_FAILED.
asio::awaitable<void> workbuddy_download_url(Invocation invocation, AppHandle app);

}  // namespace velquor::desktop
