#pragma once
// The model text of a provider's answer, per protocol, and its cleaning for display. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enumerations.hpp"
#include "core/json/value.hpp"

namespace velquor::probes {

inline constexpr std::size_t max_reply_characters = 300;

// The `text` of every "output_text" element within the `content` arrays of `output`'s elements.
std::vector<std::string_view> collect_output_text(const json::Array& output);
// The `text` of every "text" element of `content`.
std::vector<std::string_view> collect_text_blocks(const json::Array& content);

// The model text of a successful answer, or none (an `error` that is not null, an unfinished
// answer, no text, or only white space).
std::optional<std::string> extract_probe_reply(Protocol protocol, const json::Value& body);

// Every occurrence of the key becomes "[API Key]", control characters but line feeds go, and at
// most 300 characters remain.
std::string clean_reply(std::string_view reply, std::string_view key);

}  // namespace velquor::probes
