#pragma once
// The agents' names as the user reads them.

#include <array>
#include <string_view>

#include "core/enumerations.hpp"

namespace velquor {

// "Codex", "Claude Code", ... by agent id.
inline std::string_view agent_display_name(AgentId agent) {
  static constexpr std::array<std::string_view, agent_count> names = {
      "Codex", "Claude Code", "OpenCode", "DeepSeek Harness", "WorkBuddy", "Claude Desktop"};
  return names[agent_index(agent)];
}

}  // namespace velquor
