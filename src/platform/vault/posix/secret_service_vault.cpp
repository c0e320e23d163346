// The system vault on Linux: the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret. Entries carry the application's own schema with the entry name as their attribute.

#include <libsecret/secret.h>

#include <string>

#include "platform/vault/credential_vault.hpp"

namespace velquor::vault {

namespace {

const SecretSchema* velquor_schema() {
  static const SecretSchema schema = {
      "app.velquor.Credential",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Frees a GError on every path; the message may name the D-Bus service but never a secret.
struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() {
    if (error != nullptr) g_error_free(error);
  }
};

class SecretServiceVault : public CredentialVault {
 public:
  Result<std::optional<SecretBuffer>> read(std::string_view name) override {
    const std::string attribute(name);
    ErrorSlot slot;
    SecretValue* value =
        secret_password_lookup_binary_sync(velquor_schema(), nullptr, &slot.error, "name", attribute.c_str(), nullptr);
    if (slot.error != nullptr) return tl::unexpected(vault_unavailable());
    if (value == nullptr) return std::optional<SecretBuffer>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretBuffer secret(std::string_view(bytes, length));
    secret_value_unref(value);  // libsecret keeps the value in wiped, non-pageable memory
    return std::optional<SecretBuffer>(std::move(secret));
  }

  Status write(std::string_view name, std::string_view label, std::string_view secret) override {
    const std::string attribute(name);
    const std::string shown(label);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    ErrorSlot slot;
    const gboolean stored = secret_password_store_binary_sync(velquor_schema(), SECRET_COLLECTION_DEFAULT, shown.c_str(),
                                                              value, nullptr, &slot.error, "name", attribute.c_str(),
                                                              nullptr);
    secret_value_unref(value);
    if (!stored || slot.error != nullptr) return tl::unexpected(vault_unavailable());
    return {};
  }

  Status remove(std::string_view name) override {
    const std::string attribute(name);
    ErrorSlot slot;
    secret_password_clear_sync(velquor_schema(), nullptr, &slot.error, "name", attribute.c_str(), nullptr);
    if (slot.error != nullptr) return tl::unexpected(vault_unavailable());
    return {};
  }
};

}  // namespace

std::shared_ptr<CredentialVault> open_system_vault() { return std::make_shared<SecretServiceVault>(); }

}  // namespace velquor::vault
