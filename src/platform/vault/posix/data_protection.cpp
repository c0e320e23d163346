/*
 * Gives the facility's answers on systems that lack it: never available, and sealing or opening
 * always fails with vault_unavailable().
 */
#include "platform/vault/data_protection.hpp"

namespace velquor::vault {

bool data_protection_available() { return false; }

Result<std::string> protect_for_user(std::string_view) { return tl::unexpected(vault_unavailable()); }

Result<SecretBuffer> unprotect_for_user(std::string_view) { return tl::unexpected(vault_unavailable()); }

}  // namespace velquor::vault
