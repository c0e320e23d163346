// The system vault on Linux: the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret. Each vault has its own schema, with the entry name as the items' one attribute.

#include <libsecret/secret.h>

#include <string>

#include "core/text/utf8.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::vault {

namespace {

// Frees a GError on every path; the message may name the D-Bus service but never a secret.
struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() {
    if (error != nullptr) g_error_free(error);
  }
};

class SecretServiceVault : public CredentialVault {
 public:
  // `text_only`: the vault of a service whose secrets are UTF-8 texts of bounded length.
  SecretServiceVault(std::string schema_name, bool text_only)
      : schema_name_(std::move(schema_name)), text_only_(text_only) {
    schema_ = SecretSchema{schema_name_.c_str(),
                           SECRET_SCHEMA_NONE,
                           {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                           0,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr};
  }

  // Whether there is a session bus to reach a Secret Service on. Asking the service itself would
  // start it through D-Bus activation as a side effect of a mere status read; a service that
  // cannot serve shows as a failure of the calls that need it.
  bool is_available() override {
    ErrorSlot slot;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &slot.error);
    if (bus == nullptr) return false;
    g_object_unref(bus);
    return slot.error == nullptr;
  }

  Result<std::optional<SecretBuffer>> read(std::string_view name) override {
    const std::string attribute(name);
    ErrorSlot slot;
    SecretValue* value =
        secret_password_lookup_binary_sync(&schema_, nullptr, &slot.error, "name", attribute.c_str(), nullptr);
    if (slot.error != nullptr) return tl::unexpected(vault_unavailable());
    if (value == nullptr) return std::optional<SecretBuffer>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretBuffer secret(std::string_view(bytes, length));
    secret_value_unref(value);  // libsecret keeps the value in wiped, non-pageable memory
    if (text_only_ && !text::is_valid_utf8(secret.view())) return tl::unexpected(vault_unavailable());
    return std::optional<SecretBuffer>(std::move(secret));
  }

  Status write(std::string_view name, std::string_view label, std::string_view secret) override {
    if (text_only_ &&
        (!text::is_valid_utf8(secret) || text::utf16_length(secret) > max_service_secret_utf16_units)) {
      return tl::unexpected(vault_unavailable());
    }
    const std::string attribute(name);
    const std::string shown(label);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          text_only_ ? "text/plain" : "application/octet-stream");
    ErrorSlot slot;
    const gboolean stored = secret_password_store_binary_sync(&schema_, SECRET_COLLECTION_DEFAULT, shown.c_str(), value,
                                                              nullptr, &slot.error, "name", attribute.c_str(), nullptr);
    secret_value_unref(value);
    if (!stored || slot.error != nullptr) return tl::unexpected(vault_unavailable());
    return {};
  }

  Status remove(std::string_view name) override {
    const std::string attribute(name);
    ErrorSlot slot;
    secret_password_clear_sync(&schema_, nullptr, &slot.error, "name", attribute.c_str(), nullptr);
    if (slot.error != nullptr) return tl::unexpected(vault_unavailable());
    return {};
  }

 private:
  std::string schema_name_;  // the schema points into it
  bool text_only_;
  SecretSchema schema_{};
};

}  // namespace

std::shared_ptr<CredentialVault> open_system_vault() {
  return std::make_shared<SecretServiceVault>("app.velquor.Credential", false);
}

std::shared_ptr<CredentialVault> open_service_vault(std::string service) {
  return std::make_shared<SecretServiceVault>(std::move(service), true);
}

std::shared_ptr<CredentialVault> open_raw_service_vault(std::string service) {
  return std::make_shared<SecretServiceVault>(std::move(service), false);
}

}  // namespace velquor::vault
