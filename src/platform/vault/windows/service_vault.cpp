// A service vault on Windows: one generic credential of the Credential Manager per entry, with
// the target "<name>.<service>", the user name <name> and the secret text as UTF-16 LE.

#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <string>

#include "core/secret_buffer.hpp"
#include "core/text/utf8.hpp"
#include "core/text/wtf8.hpp"
#include "platform/vault/credential_vault.hpp"
#include "platform/windows/wide_text.hpp"

namespace velquor::vault {

namespace {

using platform::windows::to_wide;

// Zeroes a UTF-16 copy of a secret over its whole capacity.
void cleanse_units(std::u16string& units) {
  units.resize(units.capacity());
  cleanse_bytes(units.data(), units.size() * sizeof(char16_t));
  units.clear();
}

class ServiceVault : public CredentialVault {
 public:
  explicit ServiceVault(std::string service) : service_(std::move(service)) {}

  Result<std::optional<SecretBuffer>> read(std::string_view name) override {
    const std::wstring target = target_of(name);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      if (GetLastError() == ERROR_NOT_FOUND) return std::optional<SecretBuffer>();
      return tl::unexpected(vault_unavailable());
    }
    const DWORD size = credential->CredentialBlobSize;
    Result<std::optional<SecretBuffer>> outcome = tl::unexpected(vault_unavailable());
    if (size % 2 == 0) {
      std::u16string units(size / 2, u'\0');
      if (size != 0) std::memcpy(units.data(), credential->CredentialBlob, size);
      std::string text = text::utf16_to_wtf8(units);
      cleanse_units(units);
      // A lone surrogate gives WTF-8 that is not UTF-8: not a text this vault ever wrote.
      if (text::is_valid_utf8(text)) outcome = std::optional<SecretBuffer>(SecretBuffer::take(text));
      cleanse(text);
    }
    SecureZeroMemory(credential->CredentialBlob, size);
    CredFree(credential);
    return outcome;
  }

  Status write(std::string_view name, std::string_view label, std::string_view secret) override {
    if (!text::is_valid_utf8(secret) || text::utf16_length(secret) > max_service_secret_utf16_units) {
      return tl::unexpected(vault_unavailable());
    }
    std::wstring target = target_of(name);
    std::wstring user = to_wide(name);
    std::wstring comment = to_wide(label);
    std::u16string units = text::to_utf16(secret);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(units.size() * sizeof(char16_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(units.data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    const BOOL written = CredWriteW(&credential, 0);
    cleanse_units(units);
    if (!written) return tl::unexpected(vault_unavailable());
    return {};
  }

  Status remove(std::string_view name) override {
    const std::wstring target = target_of(name);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND) {
      return tl::unexpected(vault_unavailable());
    }
    return {};
  }

 private:
  std::wstring target_of(std::string_view name) const { return to_wide(std::string(name) + "." + service_); }

  std::string service_;
};

}  // namespace

std::shared_ptr<CredentialVault> open_service_vault(std::string service) {
  return std::make_shared<ServiceVault>(std::move(service));
}

}  // namespace velquor::vault
