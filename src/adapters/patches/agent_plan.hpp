#pragma once
// The planner shared by the Codex, Claude Code, OpenCode and WorkBuddy files: parses the text,
// records the changes that point the tool at Velquor, and writes them in the file's format.

#include <cstdint>
#include <string_view>

#include "adapters/patches/field_change.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// Velquor's provider id in OpenCode's configuration.
inline constexpr std::string_view opencode_provider_id = "velquor";

// opencode_major: the installed OpenCode's major version (0 when unknown); codex_provider_id:
// empty for the default.
Result<PlannedText> plan_agent_config(AgentId agent, std::string_view text, std::string_view format,
                                      std::string_view api_key, std::string_view model, std::uint64_t opencode_major,
                                      std::string_view codex_provider_id);

// Every element that is the string "velquor" removed, the others kept in order.
void remove_product_provider(json::Array& providers);

}  // namespace velquor::adapters
