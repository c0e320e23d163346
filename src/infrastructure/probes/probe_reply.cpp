/*
 * Pulls the model's text out of a parsed provider answer according to its protocol, then prepares
 * that text for display. extract_probe_reply picks the protocol's branch, gathers the text pieces
 * with the collect helpers, joins them with no separator and drops a blank result. clean_reply
 * then strips control characters, masks the key and cuts the text to max_reply_characters.
 */
#include "infrastructure/probes/probe_reply.hpp"

#include "core/secret_buffer.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace velquor::probes {
namespace {

// Non-objects always give null, and callers treat any null as an absent member, so lookups can be
// chained without type checks.
const json::Value* member(const json::Value& value, std::string_view key) {
  return value.is_object() ? value.find(key) : nullptr;
}

bool is_text(const json::Value* value) { return value != nullptr && value->is_string(); }

// Pieces are joined with no separator, so "Hel" and "lo" give "Hello".
std::string joined(const std::vector<std::string_view>& pieces) {
  std::string out;
  for (std::string_view piece : pieces) out += piece;
  return out;
}

// Only the blank test trims: a text such as "  hi\n" comes back with its white space intact.
std::optional<std::string> unless_blank(std::string text) {
  if (text::trim_unicode_white_space(text).empty()) return std::nullopt;
  return text;
}

}  // namespace

// An element without a content array is skipped, and a part counts only when both its type and its
// text are strings. The views point into `output`, so they must not outlive the parsed body.
std::vector<std::string_view> collect_output_text(const json::Array& output) {
  std::vector<std::string_view> pieces;
  for (const json::Value& item : output) {
    const json::Value* content = member(item, "content");
    if (content == nullptr || !content->is_array()) continue;
    for (const json::Value& part : content->as_array()) {
      const json::Value* type = member(part, "type");
      const json::Value* text = member(part, "text");
      if (is_text(type) && type->as_string() == "output_text" && is_text(text)) pieces.push_back(text->as_string());
    }
  }
  return pieces;
}

std::vector<std::string_view> collect_text_blocks(const json::Array& content) {
  std::vector<std::string_view> pieces;
  for (const json::Value& block : content) {
    const json::Value* type = member(block, "type");
    const json::Value* text = member(block, "text");
    if (is_text(type) && type->as_string() == "text" && is_text(text)) pieces.push_back(text->as_string());
  }
  return pieces;
}

std::optional<std::string> extract_probe_reply(Protocol protocol, const json::Value& body) {
  // An error member that is present and not null rejects the answer under every protocol, even
  // when the answer also carries text.
  if (const json::Value* error = member(body, "error"); error != nullptr && !error->is_null()) return std::nullopt;
  switch (protocol) {
    case Protocol::responses: {
      const json::Value* status = member(body, "status");
      // A missing or non-string status is accepted; only a string other than "completed" rejects
      // the answer.
      if (is_text(status) && status->as_string() != "completed") return std::nullopt;
      const json::Value* output = member(body, "output");
      if (output == nullptr || !output->is_array()) return std::nullopt;
      return unless_blank(joined(collect_output_text(output->as_array())));
    }
    case Protocol::anthropic: {
      const json::Value* content = member(body, "content");
      if (content == nullptr || !content->is_array()) return std::nullopt;
      return unless_blank(joined(collect_text_blocks(content->as_array())));
    }
    case Protocol::chat_completions: {
      const json::Value* choices = member(body, "choices");
      // Only the first choice is read, and its finish_reason must be exactly "stop", so a reply
      // that ended for another reason gives none.
      if (choices == nullptr || !choices->is_array() || choices->as_array().empty()) return std::nullopt;
      const json::Value& first = choices->as_array().front();
      const json::Value* finish = member(first, "finish_reason");
      if (!is_text(finish) || finish->as_string() != "stop") return std::nullopt;
      const json::Value* message = member(first, "message");
      const json::Value* content = message == nullptr ? nullptr : member(*message, "content");
      if (!is_text(content)) return std::nullopt;
      return unless_blank(content->as_string());
    }
  }
  // Reached only for a Protocol value outside the three cases.
  return std::nullopt;
}

std::string clean_reply(std::string_view reply, std::string_view key) {
  // Control characters go first: removed after the masking, they could join the pieces of a key
  // that a control character had split into its whole text again.
  std::string kept = text::remove_control_characters(reply, U"\n");
  std::string masked;
  const std::string_view from = kept;
  // Occurrences are replaced left to right without overlap: with key "ab", "xabab y" becomes
  // "x[API Key][API Key] y". An empty key skips the loop.
  for (std::size_t at = 0; !key.empty();) {
    const std::size_t found = from.find(key, at);
    masked.append(from.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) break;
    masked += "[API Key]";
    at = found + key.size();
  }
  if (key.empty()) masked = kept;
  // Both intermediate strings may hold the key, so each is wiped once it is no longer needed. The
  // cut counts characters, not bytes, and comes after masking, so it can shorten a marker but
  // never exposes part of a key.
  cleanse(kept);
  std::string out(text::prefix_scalars(masked, max_reply_characters));
  cleanse(masked);
  return out;
}

}  // namespace velquor::probes
