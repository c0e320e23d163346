/*
 * Pins the policy texts the shell serves: the fixed Windows and Linux base policies, and the
 * served policy, built by adding the bundle's hash source and a nonce to script-src alone. Also
 * checks new_policy_nonce, which Base64-encodes bytes from a random source and returns nothing
 * when the source fails.
 */
#include "shell/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/counting_random.hpp"

namespace velquor::shell {
namespace {

TEST(ContentSecurityPolicy, BasePolicyIsTheConfiguredText) {
  // The length is pinned beside the text so any edit shows up in two places at once.
  EXPECT_EQ(windows_content_security_policy.size(), 186u);
  EXPECT_EQ(windows_content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src ipc: http://ipc.localhost; object-src 'none'; frame-src 'none'; base-uri 'self'");
  // The Linux page connects to nothing.
  EXPECT_EQ(base_content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'self'");
}

TEST(ContentSecurityPolicy, ServedPolicyAddsTheBundleHashAndNonceToScriptSrcOnly) {
  EXPECT_EQ(served_content_security_policy("'sha256-abc='", "bm9uY2U="),
            "default-src 'self'; script-src 'self' 'sha256-abc=' 'nonce-bm9uY2U='; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; connect-src 'none'; object-src 'none'; frame-src 'none'; "
            "base-uri 'self'");
  // Without a nonce (a failed random source) the policy only gets stricter.
  EXPECT_EQ(served_content_security_policy("'sha256-abc='", ""),
            "default-src 'self'; script-src 'self' 'sha256-abc='; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; connect-src 'none'; object-src 'none'; frame-src 'none'; "
            "base-uri 'self'");
}

TEST(ContentSecurityPolicy, NoncesAreFreshBase64Of16Bytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto nonce = new_policy_nonce();
    // Sixteen bytes are five whole groups of three plus one byte, so Base64 gives 6 groups of 4 =
    // 24 characters, the last two being = padding.
    ASSERT_EQ(nonce.size(), 24u);
    EXPECT_EQ(nonce.substr(22), "==");
    EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    seen.insert(nonce);
  }
  // Fifty distinct values show that no nonce repeated in the sample.
  EXPECT_EQ(seen.size(), 50u);
  // Base64 of the source's bytes; nothing at all when it fails.
  EXPECT_EQ(new_policy_nonce(platform::CountingRandom()), "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(new_policy_nonce(platform::CountingRandom(15)), "");
}

}  // namespace
}  // namespace velquor::shell
