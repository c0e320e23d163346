#pragma once
// The site key's entries in the system's credential store, one per saved key, named by the
// key_ref of the index. The store's own failures are given the site account's meaning here.

#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::site {

inline constexpr std::string_view site_vault_service = "com.norrow.desktop.velquor";

class SiteVault {
 public:
  explicit SiteVault(std::shared_ptr<vault::CredentialVault> store) : store_(std::move(store)) {}

  bool is_available();
  // VAULT_UNAVAILABLE on any failure, a key too long for the store included.
  Status set(std::string_view key_ref, std::string_view key);
  // VAULT_KEY_MISSING, INPUT_INVALID (a stored text that breaks the key rules) or VAULT_UNAVAILABLE.
  Result<SecretBuffer> get(std::string_view key_ref);
  // A missing entry counts as deleted. VAULT_UNAVAILABLE.
  Status remove(std::string_view key_ref);

 private:
  std::shared_ptr<vault::CredentialVault> store_;
};

// The credential store of the running system, under the site's service name.
std::shared_ptr<vault::CredentialVault> open_site_credential_store();

// Whether the credential store keeps a key of this length (counted in UTF-16 code units).
bool fits_credential_store(std::string_view key);

}  // namespace velquor::site
