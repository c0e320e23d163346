#pragma once
// What in a configuration file is secret. Two questions with two name rules: the redacted
// summary asks whether a text may be shown (a broad rule on Unicode-normalised names plus value
// heuristics); the document view asks which key paths to mask (an exact list of ASCII names).

#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"
#include "core/json/value.hpp"

namespace velquor::adapters {

// Only the characters that are letters or digits in the Unicode sense.
std::string normalise_key_name(std::string_view text);

// Lower-cased and normalised, the name holds apikey, token, password, secret, authorization,
// credential or bearer.
bool is_secret_field_name(std::string_view name);

// Each %XX as its byte, other % kept, read as UTF-8 with U+FFFD for invalid sequences.
std::string percent_decode(std::string_view text);

// Adds the text and, when it differs, its percent-decoded form; an empty text adds nothing.
void add_secret_value(std::string_view text, std::vector<std::string>& values);

// The document's secret values in walk order: every string under a secret field name (and its
// decoded form), and from every string that reads as an absolute URL its user name, password,
// fragment and the values of credential-like query parameters.
std::vector<std::string> collect_secret_values(const json::Value& document);

// True when the text must not be shown: markers, vendor token prefixes, long alphanumeric runs,
// URLs with credentials or queries, long or control-character texts, or a known secret inside.
bool looks_like_secret_value(std::string_view text, const std::vector<std::string>& secret_values);

// Only the ASCII letters and digits, lower-cased.
std::string ascii_key_name(std::string_view key);

// The key paths of the document's secret string values, in walk order; array elements step by
// their index as decimal text.
std::vector<KeyPath> find_secret_paths(const json::Value& document);

}  // namespace velquor::adapters
