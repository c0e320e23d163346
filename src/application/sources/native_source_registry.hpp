#pragma once
// The registry of the configuration sources found in this run: candidate files of each agent and
// the files the user chose, each read under guard, described without its secrets and known to the
// front end only by a random id. Ids stay stable per agent and canonical path while the process
// lives; nothing is stored.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "application/sources/config_source_registry.hpp"
#include "core/json/value.hpp"
#include "infrastructure/environment/agent_environment.hpp"

namespace velquor::sources {

// The format name of a file the agent accepts (the lower-cased extension), or nothing.
std::optional<std::string> accepted_format(AgentId agent, const std::filesystem::path& file);

// The login mode a Codex auth.json declares, as its credential source.
std::string codex_auth_login_mode(const json::Value& document);

std::unique_ptr<ConfigSourceRegistry> new_native_source_registry(AgentEnvironment environment);

// With an environment snapshot of its own.
std::unique_ptr<ConfigSourceRegistry> new_native_source_registry();

}  // namespace velquor::sources
