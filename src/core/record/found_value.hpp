#pragma once
// How reader messages describe the JSON value they met: "null", "boolean `true`", "number",
// "string \"text\"", "sequence", "map".

#include <string>

#include "core/json/value.hpp"

namespace velquor::record {

std::string describe_found(const json::Value& value);

std::string invalid_type(const json::Value& found, std::string_view expected);

}  // namespace velquor::record
