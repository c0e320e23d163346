#pragma once
// What Velquor writes into Codex's config.toml: its provider definition and the settings that
// make Codex use it, the model catalog and active profile, and the clean-up of providers another
// switching tool left behind; and the re-pointing of a configuration at another provider id.

#include <optional>
#include <string>
#include <string_view>

#include "adapters/common/field_change.hpp"
#include "adapters/lib/config_parse.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

inline constexpr std::string_view default_codex_provider_id = "velq";

// The Codex branch of plan_agent_config, on the already parsed document of text; with a catalog
// path, the second step (plan_codex_config) too, recorded against the document as the first step
// leaves it, so the file is parsed once, written once and read back once for both. syntax: what
// that parse kept of the text, for the editor.
Result<PlannedText> plan_codex_branch(std::string_view text, std::string_view format, json::Value document,
                                      std::string_view api_key, std::string_view model, std::string_view provider_id,
                                      std::optional<std::string_view> catalog_path = std::nullopt,
                                      ConfigSyntax* syntax = nullptr);

// Both Codex steps of a switch to the site profile on config.toml: the changes of
// plan_agent_config followed by those of plan_codex_config (when a catalog path is given), as the
// two in a row would give them.
Result<PlannedText> plan_codex_site_config(std::string_view text, std::string_view api_key, std::string_view model,
                                           std::string_view provider_id, std::optional<std::string_view> catalog_path);

// The second Codex step, on the text the first produced.
Result<PlannedText> plan_codex_config(std::string_view text, std::string_view catalog_path, std::string_view provider_id);

// Makes the configuration name provider_id while keeping the definition of the provider it used.
Result<std::string> retarget_codex_provider(std::string_view text, std::string_view provider_id);

}  // namespace velquor::adapters
