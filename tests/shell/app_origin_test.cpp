/*
 * Checks is_app_uri against a table: a velquor URI counts as inside only when its host is exactly
 * localhost, with no port or user part, whatever path, query or fragment follows; other hosts,
 * other schemes and the empty string are outside, and start_page_uri itself must pass.
 */
#include "shell/app_origin.hpp"

#include <gtest/gtest.h>

namespace velquor::shell {
namespace {

TEST(AppOrigin, OnlyTheAppOriginIsInside) {
  const std::pair<const char*, bool> cases[] = {
      {"velquor://localhost/index.html", true},
      {"velquor://localhost/", true},
      {"velquor://localhost", true},
      {"velquor://localhost/index.html?x=1#top", true},
      {"velquor://localhost#top", true},
      {"velquor://localhost.example/index.html", false},
      {"velquor://localhost:8080/index.html", false},
      {"velquor://user@localhost/index.html", false},
      {"velquor://other/index.html", false},
      {"http://localhost/index.html", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const auto& [uri, inside] : cases) EXPECT_EQ(is_app_uri(uri), inside) << uri;
  EXPECT_TRUE(is_app_uri(start_page_uri));
}

}  // namespace
}  // namespace velquor::shell
