#pragma once
// TOML meaning through toml++, mapped onto the JSON value model.

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "adapters/toml/toml_syntax.hpp"
#include "core/json/value.hpp"

namespace velquor::adapters {

// The member that stands for a TOML date or time in the value model.
inline constexpr std::string_view toml_datetime_member = "$__toml_private_datetime";
// The member that stands for a TOML nan or infinity, which no JSON number can hold: "nan", "inf"
// or "-inf", so a removed value of that kind can be written back.
inline constexpr std::string_view toml_float_member = "$__toml_private_float";

// The document as a value, or nothing when toml++ refuses the text. statements: where the
// lossless scan's statements of the text go (left as they are on a refusal), for an editor that
// would otherwise split the same text again.
std::optional<json::Value> read_toml_value(std::string_view text,
                                           std::vector<toml_edit::Statement>* statements = nullptr);

// Whether the text reads as exactly the expected value (read_toml_value(text) == expected),
// compared as toml++'s tree is walked rather than converted first; nothing when it is refused.
std::optional<bool> toml_reads_as(std::string_view text, const json::Value& expected);

// The shortest decimal text that reads back as the same double, in the form "3.14", "1.0",
// "1e-7", "1.5e300"; nullopt for nan and the infinities.
std::optional<std::string> shortest_float_text(double value);

// When the value is a date-time marker object holding a valid TOML date or time, that text.
std::optional<std::string> toml_datetime_text(const json::Value& value);

// When the value is a nan or infinity marker object, its TOML text ("nan", "inf", "-inf").
std::optional<std::string> toml_special_float_text(const json::Value& value);

// The TOML text of a number of the value model when TOML reads that text back as the same
// number (same text): a 64-bit integer in plain decimal form, or a float in its shortest form
// ("1.5", "1.0", "1e-7"). Nothing for any other number ("-0", "1.50", "1e3", 2^64).
std::optional<std::string> toml_number_text(const std::string& number_text);

}  // namespace velquor::adapters
