// The one HTTP client over WinHTTP, synchronous. WinHTTP verifies certificates and host names
// against the system's store unless told otherwise, which this code never does; it follows no
// redirect once the policy says never, decodes no content unless asked, and sends no User-Agent
// when the session has no agent name.

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

#include "core/url/url.hpp"
#include "infrastructure/http/http_client.hpp"
#include "infrastructure/http/reply_head_text.hpp"
#include "platform/network/system_proxy.hpp"
#include "platform/windows/wide_text.hpp"

namespace velquor::http {
namespace {

using detail::ascii_lower;
using detail::failure;
using detail::parse_length;
using detail::trim;
using platform::windows::from_wide;
using platform::windows::to_wide;

// Owns one WinHTTP handle and closes it when destroyed; copying is deleted, so each handle has one
// owner. In send, exchange is destroyed first, then connection, then session.
struct InternetHandle {
  HINTERNET handle = nullptr;
  explicit InternetHandle(HINTERNET opened) : handle(opened) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};

// WinHTTP's description of its last error, for diagnostics.
std::string error_text(const char* step, DWORD code) { return std::string(step) + ": WinHTTP error " + std::to_string(code); }

// WinHTTP's time-out error; Wine's WinHTTP hands on the socket's own (WSAETIMEDOUT) instead.
bool is_time_out(DWORD code) {
  constexpr DWORD socket_timed_out = 10060;
  return code == ERROR_WINHTTP_TIMEOUT || code == socket_timed_out;
}

int timeout_of(std::chrono::milliseconds limit) {
  // WinHTTP takes millisecond time-outs as int, so larger limits are clamped to the largest 32-bit
  // int.
  return limit.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(limit.count());
}

// The path and query the request line carries.
std::string request_target(const url::Url& parsed) {
  // Path segments are joined as stored: {"a","b"} with query "x=1" gives "/a/b?x=1", and an empty
  // path gives "/".
  std::string target;
  for (const std::string& segment : parsed.path) target += "/" + segment;
  if (target.empty()) target = "/";
  if (parsed.query) target += "?" + *parsed.query;
  return target;
}

// The final head, from WinHTTP's raw CRLF text (status line first).
ReplyHead head_of(HINTERNET request) {
  ReplyHead head;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                          &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    head.status = static_cast<long>(status);
  }
  size = 0;
  // This first call only reports the needed size in bytes and fails with
  // ERROR_INSUFFICIENT_BUFFER. Any other outcome returns the head without headers.
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                      &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return head;
  // Bytes become wide characters, plus one for the terminator. The second call sets size without
  // the terminator, so the resize drops it.
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return head;
  }
  raw.resize(size / sizeof(wchar_t));
  const std::string text = from_wide(raw);
  std::string_view rest = text;
  bool status_line = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    // The status line is skipped, since its code was already read. Lines without a colon, such as
    // the empty ones at the end, add nothing.
    if (status_line) {
      status_line = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    Header header;
    // Names are lowered and values trimmed; an unparsable Content-Length leaves content_length
    // empty.
    for (const char c : line.substr(0, colon)) header.name += ascii_lower(c);
    header.value = std::string(trim(line.substr(colon + 1)));
    if (header.name == "content-length") head.content_length = parse_length(header.value);
    head.headers.push_back(std::move(header));
  }
  return head;
}

// The reply's body, read as it arrives; the receive time-out is the stall limit.
HttpResult<void> read_body(HINTERNET request, const ClientOptions& options, const Hooks& hooks, Reply& reply) {
  std::string buffer(64 * 1024, '\0');
  std::uint64_t received = 0;
  // Reads up to 64 KiB per call until WinHttpReadData reports 0 bytes, which marks the end.
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      const DWORD code = GetLastError();
      // A time-out here comes from the receive time-out, which send sets from stall_timeout.
      if (is_time_out(code)) return tl::unexpected(failure(FailureKind::body_failed, "body stalled", true));
      return tl::unexpected(failure(FailureKind::body_failed, error_text("WinHttpReadData", code)));
    }
    if (got == 0) break;
    // The limit is checked before the piece is kept: with body_limit 100 and 90 bytes received, a
    // 20-byte piece fails the whole read.
    if (received + got > options.body_limit) {
      return tl::unexpected(failure(FailureKind::body_too_large, "body over the limit"));
    }
    received += got;
    const std::string_view piece(buffer.data(), got);
    // With a sink, pieces go only to it and reply.body stays empty.
    if (hooks.body_sink) {
      if (!hooks.body_sink(piece)) return tl::unexpected(failure(FailureKind::cancelled, "stopped by the body sink"));
    } else {
      reply.body.append(piece);
    }
  }
  // A connection closed before the declared length is a short body, not the end of it.
  if (reply.head.content_length && received < *reply.head.content_length) {
    // With 1000 bytes declared and only 600 read before the end, this reports body_failed.
    return tl::unexpected(failure(FailureKind::body_failed, "the body ended short"));
  }
  return {};
}

}  // namespace

// Nothing global needs initialising, because each send opens its own session.
Client::Client(ClientOptions options) : options_(std::move(options)) {}

HttpResult<Reply> Client::send(const Request& request, const Hooks& hooks) const {
  const auto parsed = url::parse_absolute(request.url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty()) {
    return tl::unexpected(failure(FailureKind::invalid_request, "not an absolute http(s) URL"));
  }
  // Credentials are refused, since neither request_target nor WinHttpConnect would carry them.
  if (!parsed->username.empty() || !parsed->password.empty()) {
    return tl::unexpected(failure(FailureKind::invalid_request, "credentials in the URL"));
  }
  // A custom CA file is refused rather than ignored.
  if (options_.ca_file) {
    return tl::unexpected(failure(FailureKind::invalid_request, "WinHTTP trusts the system's certificate store only"));
  }
  std::wstring header_lines;
  for (const Header& header : request.headers) {
    if (!detail::sendable_header(header)) {
      return tl::unexpected(failure(FailureKind::invalid_request, "header with a line break"));
    }
    // Each header becomes one UTF-16 "Name: value" line ending in CRLF; an empty value is sent as
    // "Name: ".
    header_lines += to_wide(header.name + ": " + header.value + "\r\n");
  }
  const bool secure = parsed->scheme == "https";

  // Nothing meant for this machine goes through a proxy.
  DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
  std::wstring proxy_name;
  std::wstring proxy_bypass;
  if (!is_loopback_url(request.url)) {
    if (auto proxy = platform::system_proxy_for(parsed->scheme)) {
      access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      proxy_name = to_wide(proxy->proxy);
      // WinHTTP separates bypass entries with semicolons, so "a.test,b.test" becomes
      // "a.test;b.test".
      std::string bypass = proxy->bypass;
      for (char& c : bypass) {
        if (c == ',') c = ';';
      }
      proxy_bypass = to_wide(bypass);
    }
  }
  // The proxy is fixed when the session opens, so each send builds its own session. Empty texts
  // pass WinHTTP's no-proxy-name and no-bypass constants.
  InternetHandle session(WinHttpOpen(nullptr, access, proxy_name.empty() ? WINHTTP_NO_PROXY_NAME : proxy_name.c_str(),
                                     proxy_bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy_bypass.c_str(), 0));
  if (session.handle == nullptr) {
    return tl::unexpected(failure(FailureKind::invalid_request, error_text("WinHttpOpen", GetLastError())));
  }
  // Name resolution and connection (TLS included) within the connect time-out; the head within
  // the head time-out; each later receive within the stall time-out.
  const int connect = timeout_of(options_.connect_timeout);
  // The four values are resolve, connect, send and receive, so sending also gets head_timeout.
  WinHttpSetTimeouts(session.handle, connect, connect, timeout_of(options_.head_timeout), timeout_of(options_.stall_timeout));

  std::string host = *parsed->host;
  // WinHttpConnect takes a bare IPv6 literal, so "[::1]" becomes "::1"; the size check leaves "[]"
  // unchanged.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Without an explicit port, https uses 443 and http uses 80.
  const INTERNET_PORT port = parsed->port ? *parsed->port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  InternetHandle connection(WinHttpConnect(session.handle, to_wide(host).c_str(), port, 0));
  if (connection.handle == nullptr) {
    return tl::unexpected(failure(FailureKind::invalid_request, error_text("WinHttpConnect", GetLastError())));
  }
  InternetHandle exchange(WinHttpOpenRequest(connection.handle, to_wide(request.method).c_str(),
                                             to_wide(request_target(*parsed)).c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (exchange.handle == nullptr) {
    return tl::unexpected(failure(FailureKind::invalid_request, error_text("WinHttpOpenRequest", GetLastError())));
  }
  // Redirects are never followed, so a 3xx is returned as the reply.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(exchange.handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  // Overrides the receive limit only while waiting for the head. WinHttpReceiveResponse waits up
  // to head_timeout, and later reads use stall_timeout.
  DWORD head_limit = static_cast<DWORD>(timeout_of(options_.head_timeout));
  WinHttpSetOption(exchange.handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_limit, sizeof head_limit);
  // With cookies disabled, WinHTTP neither stores cookies from replies nor adds them to requests.
  DWORD no_cookies = WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(exchange.handle, WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies, sizeof no_cookies);

  // The optional and total lengths are equal, so the whole body goes with the send call. The
  // const_cast only meets the API's non-const pointer type.
  const DWORD body_size = request.body ? static_cast<DWORD>(request.body->size()) : 0;
  LPVOID body = request.body ? const_cast<char*>(request.body->data()) : WINHTTP_NO_REQUEST_DATA;
  // The header length is given in characters, which is what wstring::size counts.
  if (!WinHttpSendRequest(exchange.handle, header_lines.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_lines.c_str(),
                          static_cast<DWORD>(header_lines.size()), body, body_size, body_size, 0) ||
      !WinHttpReceiveResponse(exchange.handle, nullptr)) {
    // A failure in sending or in waiting for the head is no_answer either way; a time-out of
    // either kind is flagged as such.
    const DWORD code = GetLastError();
    const bool timed_out = is_time_out(code);
    return tl::unexpected(failure(FailureKind::no_answer, timed_out ? "no reply head in time" : error_text("send", code),
                                  timed_out));
  }

  Reply reply;
  reply.head = head_of(exchange.handle);
  // Checked before on_head: a declared 5000 bytes against a limit of 1000 stops here without
  // reading the body.
  if (reply.head.content_length && *reply.head.content_length > options_.body_limit) {
    return tl::unexpected(failure(FailureKind::body_too_large, "declared body over the limit"));
  }
  if (hooks.on_head && !hooks.on_head(reply.head)) {
    return tl::unexpected(failure(FailureKind::cancelled, "stopped at the head"));
  }
  // HEAD replies have no body, and read_body would otherwise report their Content-Length as a
  // short body.
  if (request.method != "HEAD") {
    if (auto read = read_body(exchange.handle, options_, hooks, reply); !read) return tl::unexpected(std::move(read.error()));
  }
  return reply;
}

}  // namespace velquor::http
