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

// A tagged YAML node reads as an object with exactly this member (the tag as written, from its
// first "!") and `value`.
inline constexpr std::string_view yaml_tag_member = "$yamlTag";

// The adapter's one refusal: HARNESS_CONFIG_UNSUPPORTED, not retryable.
AppError harness_unsupported_error();

// Harness YAML read into the value model.
Result<json::Value> parse_harness_yaml(std::string_view text);

// The site profile's changes of one Harness file and the planned text. text: the file as read
// ("{}" for a missing credentials file, "[]" for a missing patch file).
Result<PlannedText> patch_harness_provider(std::string_view text, bool is_credentials, std::string_view api_key,
                                           std::string_view model);

// The first element of an array document whose `id` is the string id.
const json::Value* find_harness_item(const json::Value& document, std::string_view id);

// Appends a change when the value at path (arrays stepped by `id`) differs from wanted; a tagged
// current value is refused, never overwritten.
Status record_harness_change(std::vector<FieldChange>& changes, const json::Value& document, KeyPath path,
                             json::Value wanted);

// Writes the changes into YAML text (already without byte-order mark, LF line breaks), keeping
// everything it does not touch.
Result<std::string> apply_harness_edit(std::string_view text, const std::vector<FieldChange>& changes, bool revert);

}  // namespace velquor::adapters
