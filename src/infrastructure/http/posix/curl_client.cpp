// The one HTTP client over libcurl.

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/url/url.hpp"
#include "infrastructure/http/http_client.hpp"
#include "infrastructure/http/reply_head_text.hpp"
#include "platform/network/system_proxy.hpp"

namespace velquor::http {
namespace {

using detail::ascii_lower;
using detail::failure;
using detail::parse_length;
using detail::trim;

using Clock = std::chrono::steady_clock;

// curl_global_init is not thread-safe and must run before any easy handle exists. call_once runs
// it a single time, even when clients are built on several threads at once.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one transfer share.
struct Transfer {
  const ClientOptions* options = nullptr;
  const Hooks* hooks = nullptr;
  Reply reply;
  ReplyHead pending;  // the head being received (1xx heads are dropped when they end)
  // Set at the blank line that ends the first non-1xx head. After that, header lines are ignored
  // and on_progress moves from the head deadline to the stall deadline.
  bool head_done = false;
  // Each flag is set by a callback just before it aborts, so send can tell why curl_easy_perform
  // failed.
  bool too_large = false;
  bool cancelled = false;
  bool stalled = false;
  bool head_late = false;
  std::uint64_t received = 0;
  Clock::time_point started = Clock::now();
  Clock::time_point last_byte = Clock::now();
};

// Called for each header line, status and blank lines included. Returning anything but length
// makes libcurl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  transfer.last_byte = Clock::now();
  if (transfer.head_done) return length;  // trailers
  // A status line starts a new head, discarding headers gathered for an earlier 1xx head. For
  // "HTTP/1.1 200 OK" the three characters after the first space give status 200; with no space
  // the status stays 0.
  if (line.starts_with("HTTP/")) {
    transfer.pending = ReplyHead{};
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      const std::string_view code = line.substr(space + 1, 3);
      transfer.pending.status = static_cast<long>(parse_length(code).value_or(0));
    }
    return length;
  }
  // The blank line ends a head. A 1xx head stays pending until the next status line replaces it,
  // and any other status becomes the reply head.
  if (trim(line).empty()) {
    if (transfer.pending.status >= 100 && transfer.pending.status < 200) return length;
    transfer.head_done = true;
    transfer.reply.head = std::move(transfer.pending);
    const ReplyHead& head = transfer.reply.head;
    // With body_limit 1000 and a declared Content-Length of 5000, the transfer stops here, before
    // any body byte and before the on_head hook.
    if (head.content_length && *head.content_length > transfer.options->body_limit) {
      transfer.too_large = true;
      return 0;
    }
    if (transfer.hooks->on_head && !transfer.hooks->on_head(head)) {
      transfer.cancelled = true;
      return 0;
    }
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  Header header;
  // Names are lowered for comparison and values trimmed. An unparsable Content-Length leaves
  // content_length empty, and a repeated one overrides the earlier one.
  for (const char c : line.substr(0, colon)) header.name += ascii_lower(c);
  header.value = std::string(trim(line.substr(colon + 1)));
  if (header.name == "content-length") transfer.pending.content_length = parse_length(header.value);
  transfer.pending.headers.push_back(std::move(header));
  return length;
}

// The limit is checked before counting: with body_limit 100 and 90 bytes received, a 20-byte piece
// is refused whole and none of it reaches the sink or reply.body.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.last_byte = Clock::now();
  if (transfer.received + length > transfer.options->body_limit) {
    transfer.too_large = true;
    return 0;
  }
  transfer.received += length;
  // With a sink, bytes go only to it and reply.body stays empty; a false return aborts the
  // transfer.
  if (transfer.hooks->body_sink) {
    if (!transfer.hooks->body_sink(std::string_view(data, length))) {
      transfer.cancelled = true;
      return 0;
    }
  } else {
    transfer.reply.body.append(data, length);
  }
  return length;
}

// Called by libcurl several times a second while the transfer runs: the head time-out and the
// body stall are measured here, since libcurl's own time-outs cover only the whole transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return aborts the transfer. Before the head the limit counts from started, and
  // after it from last_byte, so a body whose bytes keep arriving is never counted as stalled.
  auto& transfer = *static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (!transfer.head_done) {
    if (now - transfer.started > transfer.options->head_timeout) {
      transfer.head_late = true;
      return 1;
    }
  } else if (now - transfer.last_byte > transfer.options->stall_timeout) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Client::Client(ClientOptions options) : options_(std::move(options)) { global_init(); }

HttpResult<Reply> Client::send(const Request& request, const Hooks& hooks) const {
  const auto parsed = url::parse_absolute(request.url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host) {
    return tl::unexpected(failure(FailureKind::invalid_request, "not an absolute http(s) URL"));
  }
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return tl::unexpected(failure(FailureKind::invalid_request, "curl_easy_init failed"));
  CURL* handle = curl.get();

  Transfer transfer;
  transfer.options = &options_;
  transfer.hooks = &hooks;
  // Zero-filled, so an empty first byte after a failure means libcurl left no message and the
  // generic text for the code is used instead.
  char error_text[CURL_ERROR_SIZE] = {};

  // Headers: exactly the caller's. An empty "Name:" entry removes one that libcurl would add.
  curl_slist* raw_list = nullptr;
  // curl_slist_append returns null without freeing the list. On failure the list built so far is
  // kept and only that one line is lost.
  const auto add_line = [&raw_list](const std::string& line) {
    if (curl_slist* next = curl_slist_append(raw_list, line.c_str())) raw_list = next;
  };
  bool named_accept = false;
  for (const Header& header : request.headers) {
    if (!detail::sendable_header(header)) {
      curl_slist_free_all(raw_list);
      return tl::unexpected(failure(FailureKind::invalid_request, "header with a line break"));
    }
    std::string lower;
    for (const char c : header.name) lower += ascii_lower(c);
    if (lower == "accept") named_accept = true;
    // "Name;" is libcurl's form of a header sent with an empty value.
    add_line(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // Removes libcurl's default Accept unless the caller named one. Also removes the Expect:
  // 100-continue that libcurl may add for request bodies.
  if (!named_accept) add_line("Accept:");
  add_line("Expect:");
  std::unique_ptr<curl_slist, ListDeleter> header_list(raw_list);

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options_.ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, options_.ca_file->c_str());
  // Keeps libcurl from using signals for name-resolution time-outs, which matters when several
  // threads run transfers.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Without this, libcurl never calls on_progress and neither the head limit nor the stall limit
  // applies.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  // No content decoding: the caps count the bytes that arrive.
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, nullptr);

  if (is_loopback_url(request.url)) {
    curl_easy_setopt(handle, CURLOPT_PROXY, "");  // an empty proxy disables every proxy, variables too
  } else if (auto proxy = platform::system_proxy_for(parsed->scheme)) {
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy->proxy.c_str());
    if (!proxy->bypass.empty()) curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy->bypass.c_str());
    // libcurl copies string options, so the texts may go when this block ends.
  }

  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // libcurl does not copy POSTFIELDS, so request.body must stay alive until curl_easy_perform
  // returns. POSTFIELDS also switches the method to POST, so any other method is set again: a PUT
  // with a body still goes out as PUT.
  if (request.body) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  transfer.started = Clock::now();
  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_OK) {
    // A clean finish with no final head, such as a reply holding only 1xx heads, is still a
    // failure.
    if (!transfer.head_done) return tl::unexpected(failure(FailureKind::no_answer, "no reply head"));
    return std::move(transfer.reply);
  }
  // The callback flags are checked before libcurl's code, since an abort from a callback yields
  // only a generic code. Of those flags, only a stall or a late head is marked as timed out.
  std::string detail = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
  if (transfer.too_large) return tl::unexpected(failure(FailureKind::body_too_large, std::move(detail)));
  if (transfer.cancelled) return tl::unexpected(failure(FailureKind::cancelled, std::move(detail)));
  if (transfer.stalled) return tl::unexpected(failure(FailureKind::body_failed, "body stalled", true));
  if (transfer.head_late) return tl::unexpected(failure(FailureKind::no_answer, "no reply head in time", true));
  if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_OUT_OF_MEMORY) {
    return tl::unexpected(failure(FailureKind::invalid_request, std::move(detail)));
  }
  // Any other failure is blamed on the body once a head has arrived, and otherwise on a missing
  // answer. It counts as a time-out only for CURLE_OPERATION_TIMEDOUT.
  return tl::unexpected(failure(transfer.head_done ? FailureKind::body_failed : FailureKind::no_answer, std::move(detail),
                                code == CURLE_OPERATION_TIMEDOUT));
}

}  // namespace velquor::http
