#pragma once
// The planner shared by the Codex, Claude Code, OpenCode and WorkBuddy files: parses the text,
// records the changes that point the tool at Velquor, and writes them in the file's format.

#include <cstdint>
#include <string>
#include <string_view>

#include "adapters/common/field_change.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// Velquor's provider id in OpenCode's configuration.
inline constexpr std::string_view opencode_provider_id = "velquor";

// The format in which the application reads and edits an agent's file, given the format that
// the file's extension gives: OpenCode reads opencode.json with the same tolerant reader as
// opencode.jsonc (comments and trailing commas allowed), so its files are JSON with comments
// whatever their extension; every other tool keeps the format of the extension (Claude Code's
// own reader is strict).
std::string agent_file_format(AgentId agent, std::string_view format_by_extension);

// opencode_major: the installed OpenCode's major version (0 when unknown); codex_provider_id:
// empty for the default. The text is read and edited in agent_file_format(agent, format).
Result<PlannedText> plan_agent_config(AgentId agent, std::string_view text, std::string_view format,
                                      std::string_view api_key, std::string_view model, std::uint64_t opencode_major,
                                      std::string_view codex_provider_id);

// Every element that is the string "velquor" removed, the others kept in order.
void remove_product_provider(json::Array& providers);

}  // namespace velquor::adapters
