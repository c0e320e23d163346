#pragma once
// The index of the site key in "metadata.sqlite3": one row naming the credential-store entry
// that holds the key (never the key), its masked form, a generation raised by every save and
// removal, and the stored credential state; plus the queue of entries still to be deleted.
// One connection of its own, used by one thread at a time (the SiteState mutex).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/site/site_vault.hpp"
#include "infrastructure/sqlite/connection.hpp"

namespace velquor::site {

struct CredentialRow {
  std::optional<std::string> key_ref;
  std::optional<std::string> masked;
  std::uint64_t generation = 0;
  CredentialState state = CredentialState::missing;
};

class CredentialIndex {
 public:
  // Opens (creating) the file, sets WAL and the 5 s busy time-out, creates both tables and the
  // row. METADATA_UNAVAILABLE.
  static Result<CredentialIndex> open(const std::filesystem::path& database);

  Result<CredentialRow> read_row();

  // Replaces key_ref, mask and state in one immediate transaction guarded by `expected`, queues
  // the previous key_ref for deletion in the same transaction, and answers the new generation.
  // CREDENTIAL_GENERATION_CONFLICT, METADATA_UNAVAILABLE.
  Result<std::uint64_t> write_row(std::uint64_t expected, const std::optional<std::string>& key_ref,
                                  const std::optional<std::string>& masked, CredentialState state);

  // The state of generation `generation`, which is not raised. CREDENTIAL_GENERATION_CONFLICT.
  Status set_state(std::uint64_t generation, CredentialState state);

  // Deletes the entry now, or queues it when the store refuses; only a failed queueing fails.
  Status queue_cleanup(SiteVault& vault, const std::string& key_ref);

  // Deletes every queued entry that is no longer the current key_ref; entries the store refuses
  // stay queued and the run still succeeds.
  Status run_cleanup(SiteVault& vault);

  Result<bool> cleanup_pending();

 private:
  explicit CredentialIndex(sqlite::Connection connection) : connection_(std::move(connection)) {}

  Status enqueue(const std::string& key_ref);

  sqlite::Connection connection_;
};

}  // namespace velquor::site
