/*
 * Checks that proxy_from_settings picks the proxy for one scheme from a proxy list and converts
 * the bypass list, or gives nothing when no proxy applies to that scheme.
 */
#include "platform/network/system_proxy.hpp"

#include <gtest/gtest.h>

namespace velquor::platform {
namespace {

// A bare host:port serves every scheme, "scheme=" entries are matched by scheme, and an entry
// without "=" is the fallback; bypass patterns lose a leading "*", "<local>" becomes localhost,
// blanks are trimmed, "10.*" is dropped, and the rest are joined with commas.
TEST(ProxySettings, PicksTheSchemesProxyAndConvertsTheBypassList) {
  const struct {
    std::string_view scheme, proxies, bypass;
    std::optional<std::string> proxy;
    std::string no_proxy;
  } cases[] = {
      {"https", "proxy.corp:8080", "", "proxy.corp:8080", ""},
      {"https", "http=web:80;https=secure:443", "", "secure:443", ""},
      {"http", "http=web:80;https=secure:443", "", "web:80", ""},
      {"https", "http=web:80", "", std::nullopt, ""},
      {"https", "http=web:80 fallback:3128", "", "fallback:3128", ""},
      {"https", "", "*.corp", std::nullopt, ""},
      {"https", "p:1", "*.corp.example;<local>; intranet ;10.*", "p:1", ".corp.example,localhost,intranet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.proxies) + " | " + std::string(c.bypass));
    const auto proxy = proxy_from_settings(c.scheme, c.proxies, c.bypass);
    ASSERT_EQ(proxy.has_value(), c.proxy.has_value());
    // A case expecting no proxy has no bypass text to compare.
    if (!proxy) continue;
    EXPECT_EQ(proxy->proxy, *c.proxy);
    EXPECT_EQ(proxy->bypass, c.no_proxy);
  }
}

}  // namespace
}  // namespace velquor::platform
