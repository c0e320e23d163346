#pragma once
// The one shape of every command task: read `request`, apply the request guard, run the
// command's body (its jobs), and answer through the responder exactly once.

#include <asio/awaitable.hpp>

#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "desktop/bridge/invocation.hpp"
#include "desktop/commands/parse_request.hpp"
#include "desktop/commands/request_guard.hpp"
#include "desktop/contract/command_response.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

// Body: (AppHandle, P payload) -> asio::awaitable<Result<R>>; a plain function taking its
// arguments by value, so that nothing the coroutine refers to can go away while it is suspended.
template <typename P, typename R, typename Body>
asio::awaitable<void> run_command(std::string_view name, Invocation invocation, AppHandle app, Body body) {
  auto request = parse_request<P>(name, invocation.arguments);
  if (!request) {
    invocation.responder->reject(std::move(request.error()));
    co_return;
  }
  Result<R> outcome = fail(invalid_request());
  // Refused calls drop their payload unread: no state is looked up and no job runs.
  if (check_request_guard(invocation.window_label, request->request_id)) {
    outcome = co_await body(app, std::move(request->payload));
  }
  invocation.responder->resolve(contract::serialize_response<R>(request->request_id, outcome));
}

}  // namespace velquor::desktop
