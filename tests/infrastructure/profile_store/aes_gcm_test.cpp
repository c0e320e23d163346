// AES-256-GCM against answers computed with OpenSSL (Python's cryptography), so the Linux build
// (OpenSSL) and the Windows build (CNG) are held to the same bytes.

#include "infrastructure/profile_store/aes_gcm.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text/hex.hpp"

namespace velquor::profile_store {
namespace {

std::string bytes_from(int first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((first + i) & 0xFF));
  return out;
}

TEST(AesGcm, SealsAsOpenSslDoesAndOpensOnlyWhatAuthenticates) {
  const std::string key = bytes_from(0, 32);
  const std::string nonce = bytes_from(100, 12);
  const std::string associated = "\x89VQR\x01\x02";
  std::string large;
  for (int round = 0; round < 300; ++round) large += bytes_from(0, 256);  // more than one 64 KiB slice
  struct Case {
    std::string plain;
    const char* cipher_start;  // the first up to 24 bytes of cipher text and tag, in hex
    const char* tag;
  };
  const Case cases[] = {
      {"", "31114d105e477d09a1368ea9ff1aabf9", "31114d105e477d09a1368ea9ff1aabf9"},
      {R"({"key":"sk-123"})", "3339b50300cb6cbc4d0972d9e8564880bcad2f0a6d373a68", "bcad2f0a6d373a6804267d1c479b24fa"},
      {large, "481adc657dec5099366b55e3d66864f252d314199f79e565", "4e27836078208ff4dba81b23bba89972"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain.size());
    const auto sealed = aes_gcm_seal(key, nonce, associated, c.plain);
    ASSERT_TRUE(sealed.has_value());
    ASSERT_EQ(sealed->size(), c.plain.size() + gcm_tag_size);
    EXPECT_EQ(text::to_hex(sealed->substr(0, 24)), c.cipher_start);
    EXPECT_EQ(text::to_hex(sealed->substr(sealed->size() - gcm_tag_size)), c.tag);

    const auto opened = aes_gcm_open(key, nonce, associated, *sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->view(), c.plain);

    std::string flipped = *sealed;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
    EXPECT_FALSE(aes_gcm_open(key, nonce, associated, flipped).has_value());
    EXPECT_FALSE(aes_gcm_open(key, nonce, "\x89VQR\x01\x03", *sealed).has_value());
    EXPECT_FALSE(aes_gcm_open(bytes_from(1, 32), nonce, associated, *sealed).has_value());
  }
  // Wrong sizes are refused rather than used.
  EXPECT_FALSE(aes_gcm_seal(bytes_from(0, 16), nonce, associated, "x").has_value());
  EXPECT_FALSE(aes_gcm_seal(key, bytes_from(0, 16), associated, "x").has_value());
  EXPECT_FALSE(aes_gcm_open(key, nonce, associated, std::string(gcm_tag_size - 1, 'x')).has_value());
}

}  // namespace
}  // namespace velquor::profile_store
