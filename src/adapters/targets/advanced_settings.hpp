#pragma once
// The advanced settings a Codex or Claude Code profile carries besides key and model: each key
// names a place in the agent's file (its dot-separated parts) and accepts a fixed set of values;
// Codex's use_official_account and custom_model_whitelist are kept with the profile only. The
// other agents have none.

#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

inline constexpr std::string_view use_official_account_key = "use_official_account";
inline constexpr std::string_view custom_model_whitelist_key = "custom_model_whitelist";

// The values the agent's parsed file holds for every key of its table (null where absent); the
// two profile-only Codex keys read false and "".
json::Object advanced_setting_keys(AgentId agent, const json::Value& document);

// INPUT_INVALID "高级设置的字段或值无效。" for the first refused key or value, or for any setting
// of an agent that has none.
Status validate_advanced_settings(AgentId agent, const json::Object& settings);

// The file's text (byte-order marks allowed) with the settings written; for Codex the planned
// file's compaction threshold must stay below its context window.
Result<PlannedText> plan_advanced_settings(AgentId agent, std::string_view text, std::string_view format,
                                           const json::Object& settings);

// The whitelist's model names: one per line, trimmed, empty lines skipped, repeats dropped.
Result<std::vector<std::string>> validate_model_whitelist(std::string_view text);

}  // namespace velquor::adapters
