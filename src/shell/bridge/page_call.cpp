/*
 * Parses one bridge message from the page into a PageCall, and checks channel references in a
 * call's arguments against the ids that call listed. The body is base64 bytes under "raw", else
 * the "arguments" value, else an empty object.
 */
#include "shell/bridge/page_call.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>

#include "core/json/reader.hpp"

namespace velquor::shell {

namespace {

// A plain decimal integer ("7", not "7.0", "-1" or "1e3") that fits in 64 bits.
std::optional<std::uint64_t> plain_integer(const json::Value& value) {
  if (!value.is_number()) return std::nullopt;
  const auto& text = value.number_text();
  std::uint64_t number = 0;
  // from_chars on the number's own text rejects "7.0" and "1e3" because parsing stops before the
  // end, rejects "-1" because an unsigned target takes no sign, and reports values above 2^64-1 as
  // out of range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<std::string> decode_base64(std::string_view text) {
  // Only padded base64 is accepted, so four characters always decode to at most three bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  // For example, eight characters ending in "==" give 6 from EVP_DecodeBlock, less 2 padding
  // bytes, which leaves 4 bytes.
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

}  // namespace

tl::expected<PageCall, std::string> read_page_call(std::string_view message) {
  auto parsed = json::read(message);
  if (!parsed || !parsed->is_object()) return tl::unexpected(std::string("the bridge message could not be read"));
  auto& fields = parsed->as_object();
  const auto* command = parsed->find("command");
  if (command == nullptr || !command->is_string()) {
    return tl::unexpected(std::string("the bridge message names no command"));
  }
  PageCall call;
  call.command = command->as_string();
  auto arguments = fields.find("arguments");
  const auto* raw = parsed->find("raw");
  // A present "raw" wins over "arguments", and a "raw" that is not valid base64 text fails the
  // whole call.
  if (raw != nullptr) {
    auto bytes = raw->is_string() ? decode_base64(raw->as_string()) : std::nullopt;
    if (!bytes) return tl::unexpected(std::string("the byte body of the call could not be read"));
    call.arguments = desktop::RawBody{std::move(*bytes)};
  } else if (arguments != fields.end()) {
    call.arguments = std::move(arguments->second);
  } else {
    call.arguments = json::Value(json::Object{});
  }
  if (const auto* channels = parsed->find("channels")) {
    if (!channels->is_array()) return tl::unexpected(std::string("the channel list of the call could not be read"));
    for (const auto& item : channels->as_array()) {
      const auto id = plain_integer(item);
      // One unreadable id rejects the whole call rather than dropping only that channel.
      if (!id) return tl::unexpected(std::string("the channel list of the call could not be read"));
      call.channel_ids.push_back(*id);
    }
  }
  return call;
}

std::optional<std::uint64_t> named_channel(const json::Value& value, std::span<const std::uint64_t> call_channels) {
  // A channel reference is an object with exactly one key, "__channel", holding a plain integer
  // the call listed.
  if (!value.is_object() || value.as_object().size() != 1) return std::nullopt;
  const auto* id_value = value.find("__channel");
  if (id_value == nullptr) return std::nullopt;
  const auto id = plain_integer(*id_value);
  if (!id || std::find(call_channels.begin(), call_channels.end(), *id) == call_channels.end()) return std::nullopt;
  return id;
}

}  // namespace velquor::shell
