#pragma once
// How a YAML scalar becomes a value. Plain scalars follow the YAML 1.2 core schema, so `yes`,
// `on` and `0777` stay what 1.2 says (text, text, the integer 777) rather than what 1.1 said:
//   null   ~ null Null NULL and the empty scalar
//   bool   true True TRUE false False FALSE
//   int    [-+]?[0-9]+   0o[0-7]+   0x[0-9a-fA-F]+   (the number in decimal)
//   float  [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?   (the shortest text that reads
//          back as the same double)   [-+]?\.(inf|Inf|INF)   \.(nan|NaN|NAN)   (both null)
//   everything else is text.
// Quoted and block scalars are text. The core tags (!!str, !!int, !!float, !!bool, !!null) and the
// non-specific tag "!" resolve to their type; any other tag makes a tagged node.

#include <optional>
#include <string>
#include <string_view>

#include "core/json/value.hpp"

namespace velquor::adapters::yaml {

inline constexpr std::string_view core_tag_prefix = "tag:yaml.org,2002:";

// The value of an untagged plain scalar.
json::Value plain_scalar_value(std::string_view text);
// True when the plain scalar cannot be anything but the string `text` itself: it does not start
// the way a null, a boolean or a number does.
bool is_plain_text(std::string_view text);

// The value of a scalar under a resolving tag (libyaml's resolved tag text, or "!" for the
// non-specific one); nothing when the text does not fit the tag or the tag does not resolve.
std::optional<json::Value> resolved_scalar_value(std::string_view text, std::string_view tag);

// True for the tags that resolve rather than wrap.
bool is_resolving_tag(std::string_view tag);

// The text a tagged node keeps: the tag with exactly one leading "!".
std::string tag_text(std::string_view tag);

}  // namespace velquor::adapters::yaml
