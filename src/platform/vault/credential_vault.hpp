#pragma once
// The user's credential vault: small secrets stored by name outside the application's files
// (the Secret Service on Linux, the Credential Manager on Windows). Never a plain-text fallback.

#include <memory>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/secret_buffer.hpp"

namespace velquor::vault {

// Every failure to reach or use the vault. Callers that show it choose their own message.
inline constexpr std::string_view vault_unavailable_code = "VAULT_UNAVAILABLE";
AppError vault_unavailable();

class CredentialVault {
 public:
  virtual ~CredentialVault() = default;

  // The secret stored under `name`, or none when there is no such entry.
  virtual Result<std::optional<SecretBuffer>> read(std::string_view name) = 0;
  // Stores the secret under `name`, replacing an earlier one; `label` is what the system's
  // keyring tools show for the entry.
  virtual Status write(std::string_view name, std::string_view label, std::string_view secret) = 0;
  // Removes the entry; a missing entry is no error.
  virtual Status remove(std::string_view name) = 0;
};

// The vault of the running system.
std::shared_ptr<CredentialVault> open_system_vault();

}  // namespace velquor::vault
