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
  // `raw`: secrets are bytes, kept in the blob as they are, not UTF-8 texts kept as UTF-16.
  ServiceVault(std::string service, bool raw) : service_(std::move(service)), raw_(raw) {}

  Result<std::optional<SecretBuffer>> read(std::string_view name) override {
    const std::wstring target = target_of(name);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      if (GetLastError() == ERROR_NOT_FOUND) return std::optional<SecretBuffer>();
      return tl::unexpected(vault_unavailable());
    }
    const DWORD size = credential->CredentialBlobSize;
    Result<std::optional<SecretBuffer>> outcome = tl::unexpected(vault_unavailable());
    if (raw_) {
      outcome = std::optional<SecretBuffer>(
          SecretBuffer(std::string_view(reinterpret_cast<const char*>(credential->CredentialBlob), size)));
    } else if (size % 2 == 0) {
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
    if (raw_) return write_blob(name, label, secret);
    if (!text::is_valid_utf8(secret) || text::utf16_length(secret) > max_service_secret_utf16_units) {
      return tl::unexpected(vault_unavailable());
    }
    std::u16string units = text::to_utf16(secret);
    const Status written = write_blob(
        name, label, std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)));
    cleanse_units(units);
    return written;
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

  Status write_blob(std::string_view name, std::string_view label, std::string_view secret) {
    std::wstring target = target_of(name);
    std::wstring user = to_wide(name);
    std::wstring comment = to_wide(label);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    if (!CredWriteW(&credential, 0)) return tl::unexpected(vault_unavailable());
    return {};
  }

  std::string service_;
  bool raw_;
};

}  // namespace

std::shared_ptr<CredentialVault> open_service_vault(std::string service) {
  return std::make_shared<ServiceVault>(std::move(service), false);
}

std::shared_ptr<CredentialVault> open_raw_service_vault(std::string service) {
  return std::make_shared<ServiceVault>(std::move(service), true);
}

}  // namespace velquor::vault
