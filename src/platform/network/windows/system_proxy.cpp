#include "platform/network/system_proxy.hpp"

#include <windows.h>
#include <winhttp.h>

#include "platform/windows/wide_text.hpp"

namespace velquor::platform {

std::optional<SystemProxy> system_proxy_for(std::string_view scheme) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  std::string proxy = config.lpszProxy != nullptr ? windows::from_wide(config.lpszProxy) : std::string();
  std::string bypass = config.lpszProxyBypass != nullptr ? windows::from_wide(config.lpszProxyBypass) : std::string();
  for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
    if (text != nullptr) GlobalFree(text);
  }
  // An automatic configuration script is not evaluated: only a proxy named outright is used.
  return proxy_from_settings(scheme, proxy, bypass);
}

}  // namespace velquor::platform
