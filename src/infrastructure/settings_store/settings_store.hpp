#pragma once
// The application's settings in "metadata.sqlite3": one revisioned document in `app_settings`,
// created with its defaults and migrated when the store opens, changed only through a checked
// patch whose write is conditional on the revision the caller read.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "infrastructure/sqlite/connection.hpp"

namespace velquor::settings_store {

class SettingsStore {
 public:
  explicit SettingsStore(sqlite::Connection connection) : connection_(std::move(connection)) {}

  sqlite::Connection& connection() { return connection_; }

 private:
  sqlite::Connection connection_;
};

// Opens (creating when missing) the database with a connection of its own, switches it to
// write-ahead logging, creates the tables, stores the default document when there is none and
// applies the pending migration. METADATA_UNAVAILABLE when any of it fails.
Result<std::unique_ptr<SettingsStore>> open_settings_store(const std::filesystem::path& database);

// The stored document. METADATA_UNAVAILABLE when it cannot be read or parsed.
Result<contract::Settings> read_settings(SettingsStore& store);

// The document after the patch, with its revision one higher. REVISION_CONFLICT when the stored
// revision is not `expected_revision` (before or at the write), INPUT_INVALID for a field that
// fails its check, METADATA_UNAVAILABLE. A refused update leaves the row as it was.
Result<contract::Settings> update_settings(SettingsStore& store, std::uint64_t expected_revision,
                                           contract::SettingsPatch patch);

}  // namespace velquor::settings_store
