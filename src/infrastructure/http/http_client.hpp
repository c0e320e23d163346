#pragma once
// The one HTTP client of the product (release feeds, the WorkBuddy service, the Velquor service,
// endpoint probes, updates), over libcurl (posix/) or WinHTTP (windows/). Its rules hold for
// every caller:
// - TLS certificates and host names are always verified; no option turns that off.
// - Redirects are never followed: a 3xx reply is the final reply, its Location unread.
// - Only http and https; a request carries exactly the headers its caller names (libcurl's own
//   Accept and Expect are removed, no User-Agent unless named; WinHTTP adds none of them).
// - Proxies as the system sets them (the proxy variables; on Windows the user's proxy settings),
//   except that a request to a loopback host never goes through a proxy: nothing meant for this
//   machine, a key in clear above all, travels to a proxy.
// - Time-outs tell "no answer" (connect, TLS, or no complete reply head in time) from "the body
//   failed" (a stall of the body, a broken or short body), and there is no total time-out, so a
//   large download on a slow line is not cut while bytes keep coming.
// - The body is capped: a declared Content-Length over the cap fails before the body is read, a
//   streamed body fails once one byte past the cap has arrived.
// The client reports what happened; the caller turns that into its own AppError.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace velquor::http {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  // Sent as is when present (with its Content-Length); GET requests carry none.
  std::optional<std::string> body;
};

struct ClientOptions {
  // Until the connection, TLS included, is made.
  std::chrono::milliseconds connect_timeout{15000};
  // From the start of the request until the whole reply head has arrived.
  std::chrono::milliseconds head_timeout{15000};
  // The longest wait for the next byte of the body.
  std::chrono::milliseconds stall_timeout{15000};
  // Bytes of body kept; more fails with body_too_large.
  std::uint64_t body_limit = 1 << 20;
  // A certificate file to trust instead of the system's store (tests and their own test CA).
  // Verification itself stays on. The WinHTTP client refuses requests with one (invalid_request):
  // WinHTTP trusts only the system's store.
  std::optional<std::string> ca_file;
};

struct ReplyHead {
  long status = 0;
  // The final head's header fields, names in lower case, in the order received.
  std::vector<Header> headers;
  std::optional<std::uint64_t> content_length;

  // The first field of that name (lower case), if any.
  const std::string* header(std::string_view lower_name) const;
};

struct Reply {
  ReplyHead head;
  // Empty when the body went to a sink.
  std::string body;
};

enum class FailureKind {
  invalid_request,  // not an absolute http(s) URL, or the request could not be built
  no_answer,        // name, connection, TLS or the reply head failed or timed out
  body_failed,      // after the head: the body stalled, broke off or was cut short
  body_too_large,   // the declared or received body is longer than the limit
  cancelled,        // the caller's sink or head callback stopped the transfer
};

struct Failure {
  FailureKind kind = FailureKind::no_answer;
  // libcurl's or WinHTTP's description, for diagnostics only (never shown as is).
  std::string detail;
  // A time limit ran out (connect, head or body stall), as opposed to a refusal or a broken line.
  bool timed_out = false;
};

template <typename T>
using HttpResult = tl::expected<T, Failure>;

// Optional hooks of one exchange. on_head runs once the final head is there (return false to stop
// before the body); a body sink receives the body in pieces instead of Reply::body (return false
// to stop).
struct Hooks {
  std::function<bool(const ReplyHead&)> on_head;
  std::function<bool(std::string_view)> body_sink;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});

  // One exchange, blocking the calling thread; no retries.
  HttpResult<Reply> send(const Request& request, const Hooks& hooks = {}) const;

  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

// Whether the URL's host is this machine: localhost (and names under .localhost), 127.0.0.0/8
// or [::1].
bool is_loopback_url(std::string_view url);

}  // namespace velquor::http
