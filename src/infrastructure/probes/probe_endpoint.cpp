/*
 * Tests one model endpoint: the address is checked, then a model probe sends a POST with a small
 * JSON prompt and its key while a reachability probe sends a bare GET. send_gated reads a body
 * only for a 2xx answer to a model probe, and the answer is sorted into a ProbeResult in a fixed
 * order: no head, reachability, refused status, body read failure, oversize body, then reply text.
 * The key is copied only into header values and wiped through two scope guards whose destructors
 * run on every return, early TRY returns included.
 */
#include "infrastructure/probes/probe_endpoint.hpp"

#include <chrono>
#include <limits>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/secret_buffer.hpp"
#include "core/time/rfc3339.hpp"
#include "core/wipe_json_texts.hpp"
#include "infrastructure/http/gated_exchange.hpp"
#include "infrastructure/probes/probe_errors.hpp"
#include "infrastructure/probes/probe_reply.hpp"
#include "infrastructure/probes/probe_target.hpp"
#include "platform/clock.hpp"

namespace velquor::probes {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The same prompt goes in "input" for the responses protocol and in a user message for the other
// two.
constexpr std::string_view prompt = "Reply with exactly OK. Do not use any tools.";

// Only the token limit field and the placement of the prompt differ by protocol; the message
// object is built for every protocol and used by two of them. Example: chat_completions with model
// "m" gives
// {"max_completion_tokens":1024,"messages":[{"content":...,"role":"user"}],"model":"m","stream":false}.
std::string probe_body(Protocol protocol, std::string_view model) {
  json::Object body;
  body.emplace("model", json::Value(model));
  body.emplace("stream", json::Value(false));
  json::Object message;
  message.emplace("content", json::Value(prompt));
  message.emplace("role", json::Value("user"));
  switch (protocol) {
    case Protocol::responses:
      body.emplace("max_output_tokens", json::Value(json::Number{"128"}));
      body.emplace("store", json::Value(false));
      body.emplace("input", json::Value(prompt));
      break;
    case Protocol::anthropic:
      body.emplace("max_tokens", json::Value(json::Number{"128"}));
      body.emplace("messages", json::Value(json::Array{json::Value(std::move(message))}));
      break;
    case Protocol::chat_completions:
      body.emplace("max_completion_tokens", json::Value(json::Number{"1024"}));
      body.emplace("messages", json::Value(json::Array{json::Value(std::move(message))}));
      break;
  }
  return json::to_compact(json::Value(std::move(body)));  // members in ascending byte order
}

// A key placed in a header text that is one buffer, wiped with the request.
std::string header_with_key(std::string_view prefix, std::string_view key) {
  std::string value;
  // Reserving the full size first lets both appends fit without a reallocation that could leave
  // part of the key in a freed buffer.
  value.reserve(prefix.size() + key.size());
  value.append(prefix);
  value.append(key);
  return value;
}

// Declared after the request, so its destructor wipes every header value, the key's included,
// before the request itself is destroyed.
struct WipedRequest {
  http::Request& request;
  ~WipedRequest() {
    for (http::Header& header : request.headers) cleanse(header.value);
  }
};

std::uint64_t elapsed_ms(Clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // A negative count becomes 0 so the unsigned result cannot wrap.
  return elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed);
}

}  // namespace

http::ClientOptions probe_client_options(std::optional<std::string> ca_file) {
  http::ClientOptions options;
  options.ca_file = std::move(ca_file);
  options.connect_timeout = 5s;
  options.head_timeout = 25s;
  options.stall_timeout = 25s;
  // The client keeps reading without a cap; probe_body_limit (262144 bytes) passed to send_gated
  // is the limit that applies.
  options.body_limit = std::numeric_limits<std::uint64_t>::max();  // the gate's cap counts
  return options;
}

Result<contract::ProbeResult> probe_endpoint(contract::ProbeRequest request, const http::Client& client) {
  // Wipes the caller's key on every way out of this function, TRY returns included.
  struct WipeKey {
    std::string& key;
    ~WipeKey() { cleanse(key); }
  } wipe_key{request.key};

  url::Url address = TRY(check_probe_address(request.base_url));
  const bool model_probe = request.kind == ProbeKind::model;
  http::Request outgoing;
  WipedRequest wiped{outgoing};
  // Views request.key's checked text, which WipeKey keeps alive until the function returns.
  std::string_view key;
  if (model_probe) {
    address = TRY(model_endpoint(std::move(address), request.protocol));
    key = TRY(check_probe_key(request.key));
    const std::string_view model = TRY(check_probe_model(request.model));
    outgoing.method = "POST";
    outgoing.body = probe_body(request.protocol, model);
    outgoing.headers.push_back(http::Header{"content-type", "application/json"});
    // x-api-key only where the protocol defines it; a bearer header otherwise, never both.
    if (request.protocol == Protocol::anthropic) {
      outgoing.headers.push_back(http::Header{"anthropic-version", "2023-06-01"});
    }
    if (request.protocol == Protocol::anthropic && request.auth == AuthMethod::api_key) {
      for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes other than tab would make an invalid header value, so such a key fails
        // with PROBE_KEY before anything is sent; a key containing "\n" fails here.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return fail(probe_key_not_a_header());
      }
      // Copied into a header of its own so the copy is wiped with the request.
      outgoing.headers.push_back(http::Header{"x-api-key", header_with_key("", key)});
    } else {
      outgoing.headers.push_back(http::Header{"Authorization", header_with_key("Bearer ", key)});
    }
  } else {
    outgoing.method = "GET";
  }
  outgoing.headers.push_back(http::Header{"accept", "application/json"});
  // Asks for an uncompressed body, so the body read is the JSON itself.
  outgoing.headers.push_back(http::Header{"accept-encoding", "identity"});
  outgoing.url = address.href();

  contract::ProbeResult result;
  // Starts as failed; only the reachable and model_ok branches below change it.
  result.status = contract::ProbeStatus::failed;
  result.endpoint = outgoing.url;
  // Taken after the request is built, so duration_ms covers the exchange and the parsing of the
  // reply.
  const auto start = Clock::now();
  result.checked_at = time_text::check_time(platform::system_clocks().now());
  // The gate reads a body only for a 2xx answer to a model probe; every other answer is judged by
  // its head alone.
  auto reply = http::send_gated(
      client, outgoing,
      [&](const http::ReplyHead& head) { return model_probe && head.status >= 200 && head.status <= 299; },
      probe_body_limit);
  // The status is kept whenever a head arrived, failures included.
  if (reply.head) result.http_status = static_cast<std::uint16_t>(reply.head->status);

  if (!reply.head) {
    result.error = reply.failure && reply.failure->timed_out ? probe_timeout() : probe_network();
  } else if (!model_probe) {
    result.status = contract::ProbeStatus::reachable;
  } else if (auto refused = probe_status_error(reply.head->status)) {
    result.error = std::move(*refused);
  } else if (reply.failure) {
    result.error = probe_body_failed();
  } else if (reply.body_too_large) {
    result.error = probe_body_too_large();
  } else {
    auto parsed = json::read(reply.body.view());
    std::optional<std::string> text;
    if (parsed) {
      text = extract_probe_reply(request.protocol, *parsed);
      // Wiped whether or not text was found, after extract_probe_reply has copied out what it
      // needs.
      json::wipe_texts(*parsed);  // its texts may quote the key
    }
    if (text) {
      result.status = contract::ProbeStatus::model_ok;
      result.reply = clean_reply(*text, key);
      // The extracted text is wiped once clean_reply has built the stored reply from it.
      cleanse(*text);
    } else {
      result.error = probe_invalid_response();
    }
  }
  result.duration_ms = elapsed_ms(start);
  return result;
}

Result<contract::ProbeResult> run_probe(contract::ProbeRequest request, std::optional<std::string> ca_file) {
  std::unique_ptr<http::Client> client;
  // Client construction may throw; the key is then wiped here, since probe_endpoint and its
  // WipeKey never run.
  try {
    client = std::make_unique<http::Client>(probe_client_options(std::move(ca_file)));
  } catch (...) {
    cleanse(request.key);
    return fail(probe_client_unavailable());
  }
  return probe_endpoint(std::move(request), *client);
}

}  // namespace velquor::probes
