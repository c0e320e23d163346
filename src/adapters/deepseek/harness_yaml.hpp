#pragma once
// The YAML side of the configuration adapters, as the format dispatch and apply_field_changes
// reach it: DeepSeek Harness's files are the only YAML the application reads or writes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/error_codes.hpp"
#include "adapters/common/field_change.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

namespace yaml {
class Document;
}

// A tagged YAML node reads as an object with exactly this member (the tag with one leading "!")
// and `value`.
inline constexpr std::string_view yaml_tag_member = "$yamlTag";

// The adapter's one refusal: HARNESS_CONFIG_UNSUPPORTED, not retryable.
AppError harness_unsupported_error();

// Harness YAML read into the value model: one document (none reads as null), string keys only,
// no merge keys, no key written twice, at most 100 levels below the root, aliases expanded
// within a cap on the total number of nodes.
Result<json::Value> parse_harness_yaml(std::string_view text);

// Whether a value as read is a tagged node (an object holding yaml_tag_member).
bool is_tagged_value(const json::Value& value);

// Deep equality of the value model (numbers and strings by their text).
bool harness_values_equal(const json::Value& a, const json::Value& b);

// One change applied to the value the way the editor applies it to the text: arrays stepped by
// `id` (the last step replaces, removes or appends the element), objects created on the way and
// pruned once emptied. value: none to remove.
Status apply_harness_change(json::Value& document, const KeyPath& path, const std::optional<json::Value>& value);

// The first element of an array document whose `id` is the string id.
const json::Value* find_harness_item(const json::Value& document, std::string_view id);

// Appends a change when the value at path (arrays stepped by `id`) differs from wanted; a tagged
// current value is refused, never overwritten.
Status record_harness_change(std::vector<FieldChange>& changes, const yaml::Document& document, KeyPath path,
                             json::Value wanted);

// Writes the changes into YAML text (already without byte-order mark, LF line breaks), keeping
// everything it does not touch; the result is returned only when it reads back as the changes
// make the value.
Result<std::string> apply_harness_edit(std::string_view text, const std::vector<FieldChange>& changes, bool revert);

}  // namespace velquor::adapters
