#pragma once
// The YAML side of the configuration adapters, as the format dispatch and apply_field_changes
// reach it: DeepSeek Harness's files are the only YAML the application reads or writes.

#include <string>
#include <string_view>
#include <vector>

#include "adapters/lib/error_codes.hpp"
#include "adapters/patches/field_change.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// Harness YAML read into the value model.
Result<json::Value> parse_harness_yaml(std::string_view text);

// Writes the changes into YAML text (already without byte-order mark, LF line breaks), keeping
// everything it does not touch.
Result<std::string> apply_harness_edit(std::string_view text, const std::vector<FieldChange>& changes, bool revert);

}  // namespace velquor::adapters
