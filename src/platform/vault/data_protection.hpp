#pragma once
// The user-scoped data-protection facility of Windows (DPAPI): bytes sealed so that only the
// same user on the same machine can open them. Other systems have none and always fail.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::vault {

bool data_protection_available();

// Both fail with vault_unavailable() when the facility refuses or does not exist.
Result<std::string> protect_for_user(std::string_view plain);
Result<SecretBuffer> unprotect_for_user(std::string_view sealed);

}  // namespace velquor::vault
