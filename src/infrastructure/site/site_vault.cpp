/*
 * Wraps the shared credential vault for site keys. A failed write, read or removal becomes
 * VAULT_UNAVAILABLE, and a read that finds no entry becomes VAULT_KEY_MISSING. A text that is read
 * is checked against the key rules before it is returned.
 */
#include "infrastructure/site/site_vault.hpp"

#include "core/text/utf8.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/site/site_key.hpp"

namespace velquor::site {

namespace {
constexpr std::string_view entry_label = "Velquor service key";
}

bool SiteVault::is_available() { return store_->is_available(); }

Status SiteVault::set(std::string_view key_ref, std::string_view key) {
  if (!fits_credential_store(key)) return fail(vault_unavailable());
  if (!store_->write(key_ref, entry_label, key)) return fail(vault_unavailable());
  return {};
}

Result<SecretBuffer> SiteVault::get(std::string_view key_ref) {
  auto stored = store_->read(key_ref);
  if (!stored) return fail(vault_unavailable());
  // The read worked but found no entry under this key_ref.
  if (!*stored) return fail(vault_key_missing());
  return validate_site_key(std::move(**stored));
}

Status SiteVault::remove(std::string_view key_ref) {
  if (!store_->remove(key_ref)) return fail(vault_unavailable());
  return {};
}

std::shared_ptr<vault::CredentialVault> open_site_credential_store() {
  return vault::open_service_vault(std::string(site_vault_service));
}

// The limit is counted in UTF-16 code units, not bytes, so the text is measured in those units.
bool fits_credential_store(std::string_view key) {
  return text::utf16_length(key) <= vault::max_service_secret_utf16_units;
}

}  // namespace velquor::site
