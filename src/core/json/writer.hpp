#pragma once
// Compact and pretty writers. Escaping is the contract's: only '"', '\' and characters below
// U+0020 are escaped (\b \t \n \f \r short, others as \u00xx in lower case); everything else,
// Chinese text included, is written raw. Bytes that are not UTF-8 are written as U+FFFD, so the
// output is always valid JSON.

#include <string>
#include <string_view>

#include "core/json/value.hpp"

namespace velquor::json {

// Appends the quoted, escaped string to out.
void write_string(std::string& out, std::string_view text);

// Appends the compact form of value to out (no white space anywhere).
void write_compact(std::string& out, const Value& value);
std::string to_compact(const Value& value);

// Two-space indented form, one member or element per line, no final line feed.
// Empty arrays and objects are written as [] and {}.
void write_pretty(std::string& out, const Value& value, int indent = 0);
std::string to_pretty(const Value& value);

}  // namespace velquor::json
