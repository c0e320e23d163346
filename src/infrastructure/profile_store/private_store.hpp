#pragma once
// The private store: the application's own folder "profiles" with one protected record file per
// agent ("<agent>.json"), the legacy backups older versions left ("<agent>.enc", only ever read),
// the lock file "profiles.lock" and content-addressed copies of the generated Codex model catalog
// ("codex-models/<sha256>.json"). Every error here is retryable.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/profile_store/record_protection.hpp"
#include "infrastructure/profile_store/stored_record.hpp"
#include "infrastructure/profile_store/read_bounded.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::profile_store {

struct PrivateStore {
  std::filesystem::path folder;
  std::shared_ptr<const RecordProtection> protection;
  // The most bytes a store file may hold, read or written (64 MiB; tests use less).
  std::uint64_t size_limit = store_file_limit;
  // Tests give a fault-injecting one.
  const files::FileSystem* fs = &files::native_file_system();
};

// Held by a use case from its first to its last step; destroying it (closing the locked file)
// releases the lock.
using StoreLock = std::unique_ptr<files::File>;

// The agent's name in the store: its AgentId text.
std::string_view store_name(AgentId agent);

std::filesystem::path current_backup_path(const PrivateStore& store, AgentId agent);
std::filesystem::path legacy_backup_path(const PrivateStore& store, AgentId agent);
std::filesystem::path codex_catalog_path(const PrivateStore& store, std::string_view catalog);

// Creates the store folder (owner only) and takes the lock without waiting. PROFILE_STORE when
// the folder or the lock file cannot be made, PROFILE_BUSY when the lock is held elsewhere, also
// by another handle of this process.
Result<StoreLock> acquire_store_lock(const PrivateStore& store);

// Whether some agent's record file is sealed with a vault key (or cannot be looked at).
Result<bool> holds_sealed_record(const PrivateStore& store);

// Writes the record protected, replacing the old file atomically. PROFILE_STORE when the text
// cannot be made, is 64 MiB or more, would outgrow the read limit once protected, or cannot be
// protected; VAULT_UNAVAILABLE when the vault has no key while sealed records exist; the errors
// of config_writer::write_atomic.
Status save_stored(const PrivateStore& store, AgentId agent, const Stored& record);

// The record, or none when the agent has no record file. Plain JSON files (from earlier
// versions) load as they are. PROFILE_STORE, BACKUP_INVALID.
Result<std::optional<Stored>> load_stored(const PrivateStore& store, AgentId agent);

// True while an unmigrated legacy backup exists: no record file, but a legacy one.
Result<bool> backup_state(const PrivateStore& store, AgentId agent);

// save_stored, refused with BACKUP_MIGRATION_REQUIRED while backup_state is true.
Status save_stored_unless_legacy(const PrivateStore& store, AgentId agent, const Stored& record);

// Makes sure the catalog copy exists with exactly these bytes: writes it when missing, otherwise
// compares. CODEX_CATALOG_CHANGED for a link or other bytes in its place.
Status ensure_codex_catalog(const PrivateStore& store, std::string_view catalog);

}  // namespace velquor::profile_store
