#pragma once
// What Velquor writes into DeepSeek Harness's two files for the site profile.

#include <string_view>

#include "adapters/common/field_change.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// The site profile's changes of one Harness file and the planned text. text: the file as read
// ("{}" for a missing credentials file, "[]" for a missing patch file).
Result<PlannedText> patch_harness_provider(std::string_view text, bool is_credentials, std::string_view api_key,
                                           std::string_view model);

}  // namespace velquor::adapters
