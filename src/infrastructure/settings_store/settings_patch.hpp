#pragma once
// The checks and the merge of a settings change, apart from the database: what update_settings
// would store, or the first refusal.

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "core/result.hpp"

namespace velquor::settings_store {

// Applies the given fields to the current document and advances its revision by one. Checks run
// in a fixed order (inferenceBaseUrl, defaultModel, locale, lastRoute) and the first failure is
// the answer; nothing is applied unless every field passed. METADATA_UNAVAILABLE when the
// revision cannot grow any further.
Result<contract::Settings> apply_settings_patch(const contract::Settings& current, contract::SettingsPatch patch);

}  // namespace velquor::settings_store
