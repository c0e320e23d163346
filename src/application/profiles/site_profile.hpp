#pragma once
// What the profile side decides about the site profile's fields beyond recognising them: whether
// the files still hold everything the saved profile would write, the Codex provider id, and the
// generated Codex model catalog that belongs to the saved profile.

#include <optional>
#include <string>
#include <vector>

#include "application/profiles/profile_context.hpp"
#include "application/profiles/site_connection.hpp"
#include "infrastructure/codex_sessions/journal.hpp"
#include "infrastructure/profile_store/stored_record.hpp"

namespace velquor::profiles {

// Only asked while the site profile is active. Never fails: an error inside a check counts as a
// difference.
bool has_pending_site_changes(const ProfileContext& context, AgentId agent, const profile_store::Stored& record,
                              const std::vector<RawFile>& files, const SiteConnection& connection);

// The journal's provider when a session plan exists; else `velq`, or `v` when config.toml already
// selects the legacy id.
Result<std::string> choose_codex_provider_id(const std::vector<RawFile>& files,
                                             const std::optional<codex_sessions::Journal>& journal);

// From the catalog Codex ships (cached in the service), else the stored catalog text;
// CODEX_CATALOG_UNAVAILABLE with neither.
Result<std::string> build_codex_catalog(const ProfileContext& context,
                                                       const profile_store::Stored& record);

}  // namespace velquor::profiles
