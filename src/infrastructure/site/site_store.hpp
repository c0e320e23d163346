#pragma once
// The site account as the command layer reaches it: the object inside SiteState, with its own
// connection to "metadata.sqlite3", the HTTPS client of the usage service and the credential
// store. Every call comes from a job that holds SiteState's mutex, so none overlaps another.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "core/secret_buffer.hpp"

namespace velquor::site {

class SiteStore {
 public:
  virtual ~SiteStore() = default;

  // The account's state; its warnings travel inside the record's `error`. METADATA_UNAVAILABLE
  // ("无法读写本站凭据索引，请检查应用数据目录权限。") when the index cannot be read.
  virtual Result<contract::SiteStatus> site_status() = 0;

  // Validates, verifies with the usage service and stores the key; the store owns the key and
  // wipes it. CREDENTIAL_GENERATION_CONFLICT, VAULT_UNAVAILABLE, INPUT_INVALID and the
  // verification's errors (with save_unverified, only KEY_INVALID and INPUT_INVALID still refuse).
  virtual Result<contract::SiteStatus> save_site_key(SecretBuffer key, std::uint64_t expected_generation,
                                                     bool save_unverified) = 0;

  // Back to no key, generation incremented. CREDENTIAL_GENERATION_CONFLICT.
  virtual Result<contract::SiteStatus> remove_site_key(std::uint64_t expected_generation) = 0;

  // Fetches the balance with the saved key; network failures are recorded in the status.
  // KEY_MISSING, CREDENTIAL_GENERATION_CONFLICT.
  virtual Result<contract::SiteStatus> refresh_site_balance(std::uint64_t expected_generation) = 0;
};

// Builds the HTTPS client (NETWORK_UNAVAILABLE), then opens the second connection to the database
// and its tables (METADATA_UNAVAILABLE). Called once by the setup hook.
using OpenSiteStore = std::function<Result<std::unique_ptr<SiteStore>>(const std::filesystem::path& database)>;

}  // namespace velquor::site
