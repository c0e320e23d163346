/*
 * Keeps entries in an ordered map keyed by name, and each call first checks the failure switches;
 * labels are dropped, and a read builds a new SecretBuffer from the stored bytes.
 */
#include "platform/vault/memory_vault.hpp"

namespace velquor::vault {

Result<std::optional<SecretBuffer>> MemoryVault::read(std::string_view name) {
  if (!available_) return tl::unexpected(vault_unavailable());
  auto found = entries_.find(name);
  if (found == entries_.end()) return std::optional<SecretBuffer>();
  return std::optional<SecretBuffer>(SecretBuffer(found->second.view()));
}

Status MemoryVault::write(std::string_view name, std::string_view, std::string_view secret) {
  if (!available_) return tl::unexpected(vault_unavailable());
  entries_.insert_or_assign(std::string(name), SecretBuffer(secret));
  return {};
}

Status MemoryVault::remove(std::string_view name) {
  // A missing entry is no error, as the interface asks.
  if (!available_ || !removable_) return tl::unexpected(vault_unavailable());
  if (auto found = entries_.find(name); found != entries_.end()) entries_.erase(found);
  return {};
}

}  // namespace velquor::vault
