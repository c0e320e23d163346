#pragma once
// The model catalog Velquor writes for Codex's site profile: Codex's own catalog, cleaned of the
// entries an earlier generation added (marked norrow_custom_model), with every non-GPT name of
// the profile's whitelist added as an entry. The text is deterministic, so the file can be named
// by its digest.

#include <string>
#include <string_view>

#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// The name after a provider part ("openai/gpt-5" gives "gpt-5"): exactly one slash, not the first
// character, with only ASCII letters, digits, "-" and "_" before it; otherwise the whole name.
std::string_view strip_provider_prefix(std::string_view name);

// "gpt-" and at least one more character, no slash, once the provider part is removed.
bool is_gpt_model(std::string_view name);

// whitelist: the stored custom_model_whitelist text ("" when none). The caller's catalog is not
// changed.
Result<std::string> generate_codex_model_catalog(const json::Value& catalog, std::string_view model,
                                                 std::string_view whitelist);

}  // namespace velquor::adapters
