#pragma once
// The adapters' entry for a profile switch. Planning turns an agent's target files as read into
// what each is to hold for the site profile; the revert turns the recorded plan and the files as
// they are now into the texts that bring back the user's own configuration, undoing only what the
// application wrote and only while the file still holds it. Both are pure: texts in, texts out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/targets/applied_file.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// Codex only: the generated model catalog file and Velquor's provider id. Without it the provider
// id is "velq" and the catalog step does not run.
struct CodexCatalogContext {
  std::string catalog_path;
  std::string provider_id;
};

// One AppliedFile per target, in target order, or the first planner's error (no partial plan).
// opencode_major: the installed OpenCode's major version (0 when unknown); advanced: the profile's
// stored advanced settings.
Result<std::vector<AppliedFile>> plan_profile_targets(AgentId agent, const std::vector<RawFile>& targets,
                                                      std::string_view key, std::string_view model,
                                                      std::uint64_t opencode_major,
                                                      const std::optional<CodexCatalogContext>& codex_catalog,
                                                      const json::Object& advanced);

// position: the target's place in the agent's list (Claude Desktop's fifth and later targets are
// carried unchanged).
Result<AppliedFile> plan_target(AgentId agent, const RawFile& target, std::size_t position, std::string_view key,
                                std::string_view model, std::uint64_t opencode_major,
                                const std::optional<CodexCatalogContext>& codex_catalog, const json::Object& advanced);

// One RawFile per target, in target order: the file to write when switching back (no text: delete
// it). current and applied have the same length (the caller refuses other lists).
// codex_key_unchanged: Codex's current files still name the key the switch wrote.
Result<std::vector<RawFile>> revert_applied_files(AgentId agent, const std::vector<RawFile>& current,
                                                  const std::vector<AppliedFile>& applied, bool codex_key_unchanged);

Result<RawFile> revert_applied_file(AgentId agent, const RawFile& current, const AppliedFile& applied,
                                    std::size_t position, bool codex_key_unchanged);

// The Codex credential document written whole to auth.json.
std::string codex_auth_document(std::string_view key);

}  // namespace velquor::adapters
