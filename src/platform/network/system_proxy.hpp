#pragma once
// The proxy that the user's system settings name for a URL's scheme, where the system keeps such
// settings apart from the proxy variables (Windows: the user's Internet settings). On POSIX the
// proxy variables are the settings, and the HTTP client's library reads them itself.

#include <optional>
#include <string>
#include <string_view>

namespace velquor::platform {

struct SystemProxy {
  std::string proxy;   // host:port, possibly with a scheme
  std::string bypass;  // host names and suffixes, comma-separated, that go direct
};

std::optional<SystemProxy> system_proxy_for(std::string_view scheme);

// The settings' texts in the HTTP client's terms: the proxy list ("host:port", or
// "http=host:port;https=host:port") read for one scheme, and the bypass list ("*.corp;<local>")
// as comma-separated suffixes. Pure, so the rules are tested on every build.
std::optional<SystemProxy> proxy_from_settings(std::string_view scheme, std::string_view proxy_list,
                                               std::string_view bypass_list);

}  // namespace velquor::platform
