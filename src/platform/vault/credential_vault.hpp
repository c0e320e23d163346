#pragma once
// The user's credential vault: small secrets stored by name outside the application's files
// (the Secret Service on Linux, the Credential Manager on Windows). Never a plain-text fallback.

#include <cstddef>
#include <memory>
#include <string>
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

  // Whether the system's store answers at all. Where this cannot be known up front (Windows), true:
  // an unusable store then shows as a failure of the other calls.
  virtual bool is_available() { return true; }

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

// The largest secret the Windows Credential Manager keeps for one entry, counted in UTF-16 code
// units (2560 bytes). Service vaults refuse longer secrets on every system alike.
inline constexpr std::size_t max_service_secret_utf16_units = 1280;

// The vault of one named service of the application, whose secrets are UTF-8 texts. On Windows an
// entry is a generic credential with the target "<name>.<service>", the user name <name>, the text
// as UTF-16 LE without terminator and enterprise persistence; with the Secret Service an item of
// the service's own schema with <name> as its attribute. `label` is the entry's comment.
std::shared_ptr<CredentialVault> open_service_vault(std::string service);

// A service vault whose secrets are raw bytes (keys that earlier versions kept): the same entries,
// with the secret bytes (the credential blob on Windows) taken as they are.
std::shared_ptr<CredentialVault> open_raw_service_vault(std::string service);

}  // namespace velquor::vault
