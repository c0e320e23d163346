#pragma once
// An in-memory vault for tests: entries live as long as the object, and the vault can be made to
// fail as an unreachable system vault does.

#include <map>
#include <string>

#include "platform/vault/credential_vault.hpp"

namespace velquor::vault {

class MemoryVault : public CredentialVault {
 public:
  Result<std::optional<SecretBuffer>> read(std::string_view name) override;
  Status write(std::string_view name, std::string_view label, std::string_view secret) override;
  Status remove(std::string_view name) override;

  // While false, every call fails with vault_unavailable().
  void set_available(bool available) { available_ = available; }
  std::size_t entry_count() const { return entries_.size(); }

 private:
  bool available_ = true;
  std::map<std::string, SecretBuffer, std::less<>> entries_;
};

}  // namespace velquor::vault
