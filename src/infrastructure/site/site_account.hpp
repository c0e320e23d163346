#pragma once
// The site account: the application's own Velquor key behind SiteState. The key lives in the
// credential store, its index in "metadata.sqlite3", and balances come from the usage service.
// The last balance and the last balance failure are kept in memory for the generation they
// belong to, so a key that changed never shows another key's balance.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "infrastructure/site/site_store.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::site {

// Where the site store reads balances: one client built at opening, reused for every query.
class UsageApi {
 public:
  virtual ~UsageApi() = default;
  // The balance of a key that passed validate_site_key.
  virtual Result<contract::UsageSnapshot> fetch_usage(const SecretBuffer& key) = 0;
};

struct SiteAccountParts {
  std::string api_origin;  // scheme and host, no trailing slash
  // Builds the usage source (NETWORK_UNAVAILABLE when its client cannot be built).
  std::function<Result<std::unique_ptr<UsageApi>>()> usage;
  std::shared_ptr<vault::CredentialVault> credential_store;
};

// The usage source first, then the index (METADATA_UNAVAILABLE); both caches start empty.
Result<std::unique_ptr<SiteStore>> open_site_account(const std::filesystem::path& database, SiteAccountParts parts);

}  // namespace velquor::site
