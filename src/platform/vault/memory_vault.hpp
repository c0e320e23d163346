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
  bool is_available() override { return available_ && answers_availability_; }

  // While false, every call fails with vault_unavailable().
  void set_available(bool available) { available_ = available; }
  // A store that reports itself unusable while its calls would still work (or the reverse).
  void set_answers_available(bool answers) { answers_availability_ = answers; }
  // While false, only remove() fails (a store that refuses deletions).
  void set_removable(bool removable) { removable_ = removable; }
  bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
  std::size_t entry_count() const { return entries_.size(); }

 private:
  bool available_ = true;
  bool answers_availability_ = true;
  bool removable_ = true;
  std::map<std::string, SecretBuffer, std::less<>> entries_;
};

}  // namespace velquor::vault
