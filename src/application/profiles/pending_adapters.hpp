#pragma once
// The adapters' entry points for the switch (target planning and revert, advanced settings, the
// generated Codex catalog), as the profile side calls them. Until the adapters provide them these
// are thin stand-ins over the per-file planners that exist; callers already use the final shape.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"
#include "infrastructure/profile_store/stored_record.hpp"

namespace velquor::profiles {

// Codex only: the generated model catalog file and Velquor's provider id.
struct CodexCatalogContext {
  std::string catalog_path;
  std::string provider_id;
};

Result<std::vector<profile_store::AppliedFile>> plan_profile_targets(AgentId agent,
                                                                     const std::vector<profile_store::RawFile>& targets,
                                                                     std::string_view key, std::string_view model,
                                                                     std::uint64_t opencode_major,
                                                                     const std::optional<CodexCatalogContext>& codex_catalog,
                                                                     const json::Object& advanced);

Result<std::vector<profile_store::RawFile>> revert_applied_files(AgentId agent,
                                                                 const std::vector<profile_store::RawFile>& current,
                                                                 const std::vector<profile_store::AppliedFile>& applied,
                                                                 bool codex_key_unchanged);

Result<std::string> generate_codex_model_catalog(const json::Value& catalog, std::string_view model,
                                                                std::string_view whitelist);

json::Object advanced_setting_keys(AgentId agent, const json::Value& document);
Status validate_advanced_settings(AgentId agent, const json::Object& advanced);
Result<adapters::PlannedText> plan_advanced_settings(AgentId agent, std::string_view text, std::string_view format,
                                                     const json::Object& advanced);

// The Harness provider entries of one Harness file: new text and changes.
Result<adapters::PlannedText> patch_harness_provider(std::string_view text, bool is_credentials, std::string_view key,
                                                     std::string_view model);

}  // namespace velquor::profiles
