// The system vault on Windows: generic credentials of the Credential Manager, each named
// "Velquor/" followed by the entry name, the secret as the credential blob.

#include <windows.h>
#include <wincred.h>

#include <string>

#include "core/text/utf8.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::vault {

namespace {

// Converts UTF-8 to UTF-16 and copies the units into a wstring one by one; wchar_t is 16 bits on
// Windows, so no unit changes.
std::wstring wide(std::string_view text) {
  const std::u16string units = text::to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

// The target is Velquor/ followed by the name in UTF-16; for example, the name key gives
// Velquor/key.
std::wstring target_of(std::string_view name) { return L"Velquor/" + wide(name); }

class CredentialManagerVault : public CredentialVault {
 public:
  Result<std::optional<SecretBuffer>> read(std::string_view name) override {
    const std::wstring target = target_of(name);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      // Only a missing credential reads as no entry; every other failure means the store could not
      // be used.
      if (GetLastError() == ERROR_NOT_FOUND) return std::optional<SecretBuffer>();
      return tl::unexpected(vault_unavailable());
    }
    SecretBuffer secret(
        std::string_view(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize));
    // The system's copy of the blob is wiped before CredFree releases it, so the secret does not
    // stay in freed memory.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return std::optional<SecretBuffer>(std::move(secret));
  }

  Status write(std::string_view name, std::string_view label, std::string_view secret) override {
    std::wstring target = target_of(name);
    std::wstring comment = wide(label);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    // The field is non-const; the secret's bytes go in as they are, with no terminator or text
    // conversion.
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    // Kept for this user across logon sessions on this machine only, not roamed to other machines.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) return tl::unexpected(vault_unavailable());
    return {};
  }

  Status remove(std::string_view name) override {
    const std::wstring target = target_of(name);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND) {
      return tl::unexpected(vault_unavailable());
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<CredentialVault> open_system_vault() { return std::make_shared<CredentialManagerVault>(); }

}  // namespace velquor::vault
