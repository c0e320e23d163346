/*
 * Builds each site-account AppError from a fixed code, a fixed user message and the retry flag
 * given to make_app_error. Several share one code with different messages, among them
 * INPUT_INVALID, NETWORK_READ_FAILED and SITE_RESPONSE_TOO_LARGE, so callers that branch on the
 * outcome compare only the code. usage_status_error maps an HTTP status to the error the usage
 * client refuses with.
 */
#include "infrastructure/site/site_errors.hpp"

namespace velquor::site {

AppError metadata_unavailable() {
  return make_app_error("METADATA_UNAVAILABLE", "无法读写本站凭据索引，请检查应用数据目录权限。", true);
}
AppError generation_conflict() {
  return make_app_error("CREDENTIAL_GENERATION_CONFLICT", "Key 已发生变化，请刷新状态后重试。", true);
}
AppError vault_unavailable() {
  return make_app_error("VAULT_UNAVAILABLE", "系统凭据库不可用或访问被拒绝；未使用明文存储。", true);
}
AppError vault_key_missing() {
  return make_app_error("VAULT_KEY_MISSING", "系统凭据库中未找到已保存的 Key，请重新保存。", false);
}
AppError key_rule_broken() {
  return make_app_error("INPUT_INVALID", "Key 不能为空、包含空白或控制字符，长度不能超过 4096 字节。", false);
}
AppError key_missing() { return make_app_error("KEY_MISSING", "请先保存本站 Key。", false); }
AppError vault_cleanup_pending() {
  return make_app_error("VAULT_CLEANUP_PENDING",
                        "旧 Key 已停用，但系统凭据库的旧项尚未删除；下次保存或移除时将重试清理。", true);
}

AppError client_unavailable() { return make_app_error("NETWORK_UNAVAILABLE", "无法初始化安全 HTTPS 客户端。", true); }
AppError network_timeout() { return make_app_error("NETWORK_TIMEOUT", "额度查询超时，请稍后重试。", true); }
AppError network_unavailable() {
  return make_app_error("NETWORK_UNAVAILABLE", "无法连接用量接口，请检查网络后重试。", true);
}
AppError key_not_a_header() { return make_app_error("INPUT_INVALID", "Key 无法用于认证请求。", false); }
AppError usage_read_failed() { return make_app_error("NETWORK_READ_FAILED", "额度响应读取失败，请稍后重试。", true); }
AppError token_log_read_failed() {
  return make_app_error("NETWORK_READ_FAILED", "Token 日志读取失败，请稍后重试。", true);
}
AppError usage_too_large() { return make_app_error("SITE_RESPONSE_TOO_LARGE", "用量响应超过 64 KiB 安全上限。", false); }
AppError usage_reply_too_large() {
  return make_app_error("SITE_RESPONSE_TOO_LARGE", "站点用量响应超过大小限制。", false);
}
AppError token_log_too_large() {
  return make_app_error("SITE_RESPONSE_TOO_LARGE", "Token 日志响应超过 8 MiB 安全上限。", false);
}
AppError usage_reply_invalid() { return make_app_error("SITE_RESPONSE_INVALID", "站点用量响应格式不受支持。", false); }
AppError token_log_unavailable() {
  return make_app_error("TOKEN_USAGE_UNAVAILABLE", "本站暂未开放此 Key 的 Token 日志查询。", false);
}
AppError token_log_invalid() { return make_app_error("TOKEN_USAGE_INVALID", "Token 日志响应格式不受支持。", false); }

// Ranges are checked in order. 2xx passes and any 3xx is refused, not followed. 401 is
// KEY_INVALID, the one code that makes refresh mark the row invalid, while 403 has a code of its
// own. 429 and 5xx are retryable, and anything else, e.g. 404 or 100, is SITE_REQUEST_REJECTED.
std::optional<AppError> usage_status_error(long status) {
  if (status >= 200 && status <= 299) return std::nullopt;
  if (status >= 300 && status <= 399) {
    return make_app_error("SITE_REDIRECT_BLOCKED", "用量接口返回重定向，已阻止转发凭据。", false);
  }
  if (status == 401) return make_app_error("KEY_INVALID", "Key 无效或已失效，请检查后更换。", false);
  if (status == 403) {
    return make_app_error("KEY_PERMISSION_DENIED", "此 Key 没有读取用量的权限；未将其标记为失效。", false);
  }
  if (status == 429) return make_app_error("SITE_RATE_LIMITED", "用量查询过于频繁，请稍后重试。", true);
  if (status >= 500 && status <= 599) {
    return make_app_error("SITE_UNAVAILABLE", "站点暂时无法返回用量，请稍后重试。", true);
  }
  return make_app_error("SITE_REQUEST_REJECTED", "站点未接受用量查询请求。", false);
}

}  // namespace velquor::site
