#pragma once
// WorkBuddy's models.json: one entry of Velquor's (marked `norrow`), its id offered in
// `availableModels` where the file keeps that list. Unlike the other files, models.json is
// changed as a value and written back whole as two-space JSON.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/error_codes.hpp"
#include "adapters/common/field_change.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

AppError workbuddy_invalid_error();

// The chat-completions address Velquor's entry points at.
std::string workbuddy_product_url();

// The model list (the root array, or the object's `models`, empty when missing).
Result<json::Array> validate_workbuddy_models(const json::Value& document);

// The first marked, enabled entry that points at Velquor's service; nothing for an invalid file.
std::optional<json::Value> workbuddy_own_entry(const json::Value& document);

// text: models.json as read ("[]" for a missing file).
Result<PlannedText> plan_workbuddy_models(std::string_view text, std::string_view api_key, std::string_view model);

Result<std::string> apply_workbuddy_models(std::string_view text, const std::vector<FieldChange>& changes, bool revert);

}  // namespace velquor::adapters
