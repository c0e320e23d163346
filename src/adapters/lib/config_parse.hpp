#pragma once
// Every configuration text becomes one value model before anything looks at it. Refusals are
// fixed sentences: a configuration file holds credentials, so no error ever quotes its text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "adapters/common/error_codes.hpp"
#include "adapters/jsonc/jsonc_tree.hpp"
#include "adapters/toml/toml_syntax.hpp"
#include "core/json/reader.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// What a reader made of the text on the way, kept for an editor that would otherwise take the
// same text apart again: the syntax tree of a "jsonc" text, the statements of a "toml" one.
struct ConfigSyntax {
  std::optional<jsonc::Tree> jsonc_tree;
  std::optional<std::vector<toml_edit::Statement>> toml_statements;
};

// Picks the reader by the exact format name ("toml", "jsonc", "yml"/"yaml"; anything else is
// strict JSON) and checks the root. The text must already be free of byte-order marks.
// syntax: where the reader's syntax of the text goes, when its format has one.
Result<json::Value> parse_config_text(std::string_view text, std::string_view format, ConfigSyntax* syntax = nullptr);

// Skips every leading U+FEFF, then parse_config_text. A UTF-16 or UTF-32 text (what some
// Windows shells write) is refused with not_utf8_message, which says so.
Result<json::Value> parse_config_document(std::string_view text, std::string_view format,
                                          ConfigSyntax* syntax = nullptr);

// Whether the text reads as exactly the expected document (parse_config_document(text, format)
// == expected), with the same refusals; a TOML text is compared as it is read, without its value.
Result<bool> config_document_reads_as(std::string_view text, std::string_view format, const json::Value& expected);

// What to tell the user about a file in that encoding ("UTF-16", "UTF-32"): it is not UTF-8 and
// is to be saved as UTF-8.
std::string not_utf8_message(std::string_view encoding);

// The text after all of its leading U+FEFF characters.
std::string_view skip_byte_order_marks(std::string_view text);

// Strict RFC 8259 with duplicate keys refused and at most 127 nested levels; no root check.
Result<json::Value> strict_json_parse(std::string_view text);
tl::expected<json::Value, json::ReadError> strict_json_value(std::string_view text);

// A copy of the same byte length with comments and trailing commas blanked to spaces (line
// breaks inside block comments kept); empty when blanking would leave invalid UTF-8.
std::string blank_jsonc_comments(std::string_view text);

// The key as Codex's active profile sees it: profiles.<profile>.<key> when `profile` is a string
// and that value exists, else the top-level key; null when absent.
json::Value active_profile_value(const json::Value& document, std::string_view key);

}  // namespace velquor::adapters
