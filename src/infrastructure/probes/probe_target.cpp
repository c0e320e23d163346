/*
 * Decides what an endpoint test may reach and builds the address that a model probe requests.
 * check_probe_address validates the typed base URL. model_endpoint takes that parsed address and
 * appends the protocol's endpoint path unless the path already ends with it. The key and model
 * checks return trimmed views into the caller's strings.
 */
#include "infrastructure/probes/probe_target.hpp"

#include "core/text/unicode.hpp"
#include "infrastructure/probes/probe_errors.hpp"

namespace velquor::probes {
namespace {

std::string_view endpoint_segment(Protocol protocol) {
  switch (protocol) {
    case Protocol::responses:
      return "responses";
    case Protocol::anthropic:
      return "messages";
    case Protocol::chat_completions:
      return "chat/completions";
  }
  // Reached only for a Protocol value outside the three cases.
  return "responses";
}

bool ends_with_segment(std::string_view path, std::string_view segment) {
  // The segment must follow a slash: "/v1/chat/completions" matches "chat/completions", but
  // "/xresponses" does not match "responses".
  return path.size() > segment.size() && path.ends_with(segment) && path[path.size() - segment.size() - 1] == '/';
}

std::string path_text(const url::Url& address) {
  std::string out;
  for (const auto& segment : address.path) out += "/" + segment;
  return out;
}

// Expects a leading slash and splits the rest into segments: "/v1/messages" gives {"v1",
// "messages"}.
std::vector<std::string> segments_of(std::string_view path) {
  std::vector<std::string> out;
  // `path` starts with "/"; each piece after a slash is one segment.
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

bool is_loopback_http(const url::Url& address) {
  return address.scheme == "http" && address.host &&
         (*address.host == "localhost" || *address.host == "127.0.0.1" || *address.host == "[::1]");
}

Result<url::Url> check_probe_address(std::string_view base_url) {
  // Parsing works on the trimmed text, while the length limit below measures the input as
  // received.
  auto parsed = url::parse_absolute(text::trim_unicode_white_space(base_url));
  if (!parsed) return fail(address_not_absolute());
  if (parsed->scheme != "https" && !is_loopback_http(*parsed)) return fail(address_not_allowed());
  if (!parsed->host || parsed->host->empty() || !parsed->username.empty() || !parsed->password.empty() ||
      parsed->query || parsed->fragment) {
    return fail(address_not_allowed());
  }
  if (base_url.size() > max_base_url_bytes) return fail(address_not_allowed());
  return std::move(*parsed);
}

Result<url::Url> model_endpoint(url::Url address, Protocol protocol) {
  const std::string_view endpoint = endpoint_segment(protocol);
  const std::string full = path_text(address);
  std::string_view trimmed = full;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  // A path that already ends with this protocol's endpoint is returned unchanged, trailing slashes
  // included.
  if (ends_with_segment(trimmed, endpoint)) return address;
  // Another protocol's endpoint, or "models", is refused rather than extended. The own endpoint is
  // tested first, so "messages" passes for anthropic.
  for (std::string_view other : {"responses", "chat/completions", "messages", "models"}) {
    if (ends_with_segment(trimmed, other)) return fail(address_names_another_protocol());
  }
  std::string base;
  // With an empty path, chat_completions gives "/v1/chat/completions". With the path "/api",
  // anthropic gives "/api/v1/messages" and responses gives "/api/responses".
  if (trimmed.empty()) {
    base = "/v1";
  } else if (protocol == Protocol::anthropic && !trimmed.ends_with("/v1")) {
    base = std::string(trimmed) + "/v1";
  } else {
    base = std::string(trimmed);
  }
  address.path = segments_of(base + "/" + std::string(endpoint));
  return address;
}

Result<std::string_view> check_probe_key(std::string_view key) {
  const std::string_view trimmed = text::trim_unicode_white_space(key);
  // The size and control-character tests look at the key as received, not at the trimmed view. The
  // returned view points into the caller's string.
  if (trimmed.empty() || key.size() > max_key_bytes || text::contains_control_character(key)) {
    return fail(probe_key_invalid());
  }
  return trimmed;
}

Result<std::string_view> check_probe_model(std::string_view model) {
  const std::string_view trimmed = text::trim_unicode_white_space(model);
  // The same tests as for the key, with the model's own size limit.
  if (trimmed.empty() || model.size() > max_model_bytes || text::contains_control_character(model)) {
    return fail(probe_model_invalid());
  }
  return trimmed;
}

}  // namespace velquor::probes
