/*
 * Builds the single error value every vault failure returns.
 */
#include "platform/vault/credential_vault.hpp"

namespace velquor::vault {

AppError vault_unavailable() {
  return make_app_error(vault_unavailable_code, "系统凭据库不可用，请确认密钥环已解锁后重试。", true);
}

}  // namespace velquor::vault
