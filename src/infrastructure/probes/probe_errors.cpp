/*
 * Builds the probe's user-facing errors: one per kind of bad input, one per network or body
 * failure, and a status mapping for answers outside 2xx. Address errors share the PROBE_URL code
 * and key errors share PROBE_KEY, differing only in their message.
 */
#include "infrastructure/probes/probe_errors.hpp"

namespace velquor::probes {

AppError probe_client_unavailable() { return make_app_error("PROBE_CLIENT", "无法创建连接测试。", true); }
AppError address_not_absolute() { return make_app_error("PROBE_URL", "请输入完整的 API 地址。", true); }
AppError address_not_allowed() {
  return make_app_error("PROBE_URL", "地址须为 HTTPS 或本机 HTTP，且不能包含用户名、密码、查询参数或片段。", true);
}
AppError address_names_another_protocol() {
  return make_app_error("PROBE_URL_PROTOCOL", "地址中的接口路径与所选协议不一致，请填写 API 基础地址。", true);
}
AppError probe_key_invalid() { return make_app_error("PROBE_KEY", "请填写用于本次测试的有效 API Key。", true); }
AppError probe_key_not_a_header() { return make_app_error("PROBE_KEY", "Key 包含无效字符。", true); }
AppError probe_model_invalid() { return make_app_error("PROBE_MODEL", "请填写本次测试的模型名称。", true); }

AppError probe_timeout() { return make_app_error("PROBE_TIMEOUT", "请求超时；请检查代理、地址和服务商状态。", true); }
AppError probe_network() {
  return make_app_error("PROBE_NETWORK", "连接失败；请检查 DNS、TLS、代理或服务商地址。", true);
}
AppError probe_body_failed() { return make_app_error("PROBE_BODY", "响应读取失败或超时。", true); }
AppError probe_body_too_large() { return make_app_error("PROBE_BODY_LIMIT", "响应超过测试允许的大小。", true); }
AppError probe_invalid_response() {
  return make_app_error("PROBE_INVALID_RESPONSE",
                        "收到响应，但没有可验证的模型文本；请检查协议或服务商返回内容。", true);
}

// No error for 200 to 299. 401 and 403 both map to PROBE_AUTH, 404 and 429 have codes of their
// own, 300 to 399 give PROBE_REDIRECT because redirects are not followed, and anything else, 500
// or 100 for instance, falls through to PROBE_HTTP.
std::optional<AppError> probe_status_error(long status) {
  if (status >= 200 && status <= 299) return std::nullopt;
  if (status == 401 || status == 403) {
    return make_app_error("PROBE_AUTH", "鉴权失败，请检查 Key 和模型访问权限。", true);
  }
  if (status == 404) {
    return make_app_error("PROBE_NOT_FOUND", "接口或模型未找到，请检查地址、协议和模型名称。", true);
  }
  if (status == 429) {
    return make_app_error("PROBE_RATE_LIMIT", "服务商返回限流或额度不足，请检查服务商状态。", true);
  }
  if (status >= 300 && status <= 399) {
    return make_app_error("PROBE_REDIRECT", "地址返回重定向，请核对最终 API 地址后重试。", true);
  }
  return make_app_error("PROBE_HTTP", "服务商返回异常状态，请核对接口配置或稍后重试。", true);
}

}  // namespace velquor::probes
