// The URL reader against the hrefs that Node's built-in URL (the WHATWG reference behaviour)
// gives for the same inputs; nullopt where Node throws.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/url/url.hpp"

namespace velquor::url {
namespace {

struct Case {
  std::string input;
  std::optional<std::string> href;
};

TEST(UrlTest, MatchesTheReferenceParser) {
  const std::vector<Case> cases = {
      {"https://example.com", "https://example.com/"},
      {"HTTPS://Example.COM:443/a/../b/./c?x y#f g", "https://example.com/b/c?x%20y#f%20g"},
      {"  https://a.com/\t\n ", "https://a.com/"},
      {"https://a b/", std::nullopt},
      {"https://%41.com/", "https://a.com/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://0300.0250.1.1/", "https://192.168.1.1/"},
      {"https://1.2.3.4.5/", std::nullopt},
      {"https://999999999999/", std::nullopt},
      {"https://4294967295/", "https://255.255.255.255/"},
      {"https://4294967296/", std::nullopt},
      {"https://09/", std::nullopt},
      {"https://[::1]:8080/", "https://[::1]:8080/"},
      {"https://[1:0:0:2::3:0]/", "https://[1::2:0:0:3:0]/"},
      {"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
      {"https://[1::2::3]/", std::nullopt},
      {"https://[::1/", std::nullopt},
      {"foo:bar baz", "foo:bar baz"},
      {"mailto:a@b", "mailto:a@b"},
      {"foo://h/p", "foo://h/p"},
      {"foo://h:/p", "foo://h/p"},
      {"foo://%zz/", "foo://%zz/"},
      {"foo:/a/../b", "foo:/b"},
      {"foo://", "foo://"},
      {"https://xn--a.com", std::nullopt},
      {"https://a\x01""b.com", std::nullopt},
      {"https://user:pa:ss@h/", "https://user:pa%3Ass@h/"},
      {"https://@h/", "https://h/"},
      {"https://u@/", std::nullopt},
      {"https://:@h/", "https://h/"},
      {"https://a@b@c/", "https://a%40b@c/"},
      {"https://h:65535/", "https://h:65535/"},
      {"https://h:65536/", std::nullopt},
      {"https://h:0080/", "https://h:80/"},
      {"https://h:8x/", std::nullopt},
      {"http://h:80/", "http://h/"},
      {"https://h?", "https://h/?"},
      {"https://h#", "https://h/#"},
      {"https://h/?#", "https://h/?#"},
      {"https://m\xc3\xbc""nchen.de/", "https://xn--mnchen-3ya.de/"},
      {"https://EXAMPLE.com./", "https://example.com./"},
      {"https://a..b/", "https://a..b/"},
      {"https://a%2Fb/", std::nullopt},
      {"https://a%zzb/", std::nullopt},
      {"https:h", "https://h/"},
      {"https:/\\h/p", "https://h/p"},
      {"https:\\\\h\\p\\..\\q", "https://h/q"},
      {"file:///C:/x/../..", "file:///C:/"},
      {"file://localhost/etc", "file:///etc"},
      {"file:C|/a", "file:///C:/a"},
      {"file://h/p", "file://h/p"},
      {"https://h/%2e%2E/x/%2e", "https://h/x/"},
      {"https://h/a/..", "https://h/"},
      {"https://h/\"<>`{}^", "https://h/%22%3C%3E%60%7B%7D^"},
      {"https://h?'\"", "https://h/?%27%22"},
      {"foo://h?'", "foo://h?'"},
      {"https://h#`\"", "https://h/#%60%22"},
      {"1https://h", std::nullopt},
      {"://h", std::nullopt},
      {"https://", std::nullopt},
      {"https://h:", "https://h/"},
      {"ws://h:80/", "ws://h/"},
      {"http://[0:0::0]/", "http://[::]/"},
      {"https://_under.score/", "https://_under.score/"},
      {"https://\xc3\xa9"".com/\xc3\xa9""?\xc3\xa9""#\xc3\xa9""", "https://xn--9ca.com/%C3%A9?%C3%A9#%C3%A9"},
      {"https://a\xe2\x80\x8d""b.com/", std::nullopt},
      // Punycode labels that decode to ASCII only stay as written, lower-cased.
      {"https://xn--ASCII-/", "https://xn--ascii-/"},
      {"https://a.XN--Abc-.com/v1", "https://a.xn--abc-.com/v1"},
      {"https://xn--ascii-\xef\xbc\x8e""com/", "https://xn--ascii-.com/"},
      {"https://xn--%41b-/", "https://xn--ab-/"},
      {"https://xn--xn--abc--/", "https://xn--xn--abc--/"},
      {"https://xn--abc-.xn--4db/", "https://xn--abc-.xn--4db/"},
      {"https://xn--ls8h-/", "https://xn--ls8h-/"},
      {"https://xn---/", std::nullopt},
      {"https://xn--/", std::nullopt},
      {"https://xn---abc/", std::nullopt},
      {"https://xn--a b-/", std::nullopt},
      {"https://xn--a\xc3\xa9-/", std::nullopt},
      {"https://xn--a-ecp.ru/", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_absolute(c.input);
    if (!c.href) {
      EXPECT_FALSE(parsed.has_value()) << c.input << " -> " << parsed->href();
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed->href(), *c.href) << c.input;
  }
}

TEST(UrlTest, KeepsTheComponentsApart) {
  const auto full = parse_absolute("HTTPS://us%65r:p%40ss@Host.example:8443/a/b?q=1#frag");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->scheme, "https");
  EXPECT_EQ(full->username, "us%65r");
  EXPECT_EQ(full->password, "p%40ss");
  EXPECT_EQ(full->host, "host.example");
  EXPECT_EQ(full->port, 8443);
  EXPECT_EQ(full->path, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full->query, "q=1");
  EXPECT_EQ(full->fragment, "frag");

  // A bare "?" or "#" is an empty query or fragment, not none.
  const auto bare = parse_absolute("https://h/?#");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->query, "");
  EXPECT_EQ(bare->fragment, "");

  const auto plain = parse_absolute("https://h");
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->query.has_value());
  EXPECT_FALSE(plain->fragment.has_value());
  EXPECT_FALSE(plain->port.has_value());

  const auto opaque = parse_absolute("mailto:someone@example.com");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_TRUE(opaque->opaque_path);
  EXPECT_FALSE(opaque->host.has_value());

  EXPECT_FALSE(parse_absolute(std::string("https://h/\xff")).has_value());
}

}  // namespace
}  // namespace velquor::url
