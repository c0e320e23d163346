/*
 * Checks the embedded asset table for order, exact lookup and integrity against OpenSSL's SHA-256.
 * It also follows index.html's module script tag to its bundle, confirming that the policy's
 * script hash names exactly that bundle's bytes.
 */
#include "shell/assets/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <string>

namespace velquor::shell {
namespace {

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

// Two lowercase digits per byte, high nibble first: 0xAB gives "ab", so a 32-byte digest becomes
// 64 characters.
std::string hex(const std::array<unsigned char, SHA256_DIGEST_LENGTH>& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string base64(const std::array<unsigned char, SHA256_DIGEST_LENGTH>& digest) {
  // EVP_EncodeBlock writes 44 characters for 32 bytes (11 groups of 3, the last one padded) plus a
  // terminating NUL, hence 45; the returned length leaves the NUL out.
  std::array<unsigned char, 45> text{};
  const int length = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

TEST(EmbeddedAssets, TableIsSortedAndEveryDigestMatchesItsBytes) {
  const auto assets = embedded_assets();
  ASSERT_FALSE(assets.empty());
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const auto& asset = assets[i];
    if (i > 0) {
      // Strictly ascending, so the table also holds no duplicate path.
      EXPECT_LT(assets[i - 1].path, asset.path);
    }
    EXPECT_TRUE(asset.path.starts_with('/')) << asset.path;
    EXPECT_FALSE(asset.bytes.empty()) << asset.path;
    EXPECT_EQ(asset.sha256_hex, hex(sha256(asset.bytes))) << asset.path;
    EXPECT_EQ(asset.content_type, content_type_for(asset.path)) << asset.path;
    // Lookup must return the table entry itself, not an equal copy.
    EXPECT_EQ(find_asset(asset.path), &asset);
  }
}

TEST(EmbeddedAssets, PageLoadsTheBundleWhoseHashThePolicyNames) {
  const auto* page = find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  const auto src = page->bytes.find("type=\"module\" crossorigin src=\"");
  ASSERT_NE(src, std::string_view::npos) << page->bytes;
  // The searched text is 31 characters and ends in the opening quote, so src + 30 lands on that
  // quote and the path starts one past it.
  const auto start = page->bytes.find('"', src + 30) + 1;
  const auto bundle_path = page->bytes.substr(start, page->bytes.find('"', start) - start);
  EXPECT_TRUE(bundle_path.starts_with("/assets/index-") && bundle_path.ends_with(".js")) << bundle_path;
  const auto* bundle = find_asset(bundle_path);
  ASSERT_NE(bundle, nullptr) << bundle_path;
  // The policy source form is 'sha256-' plus the Base64 digest, wrapped in single quotes.
  EXPECT_EQ(script_bundle_hash_source(), "'sha256-" + base64(sha256(bundle->bytes)) + "'");
  EXPECT_NE(page->bytes.find("<div id=\"root\"></div>"), std::string_view::npos);
  EXPECT_NE(page->bytes.find("<title>Velquor · Local AI tools</title>"), std::string_view::npos);
}

TEST(EmbeddedAssets, LookupIsExact) {
  // No normalizing: case, trailing slashes and dot segments are not folded, and "/" is no entry
  // even though a request for it is served.
  EXPECT_EQ(find_asset("/"), nullptr);
  EXPECT_EQ(find_asset("index.html"), nullptr);
  EXPECT_EQ(find_asset("/INDEX.HTML"), nullptr);
  EXPECT_EQ(find_asset("/index.html/"), nullptr);
  EXPECT_EQ(find_asset("/assets/../index.html"), nullptr);
  EXPECT_EQ(find_asset(""), nullptr);
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  // Only the final extension of the last path segment, matched case-sensitively, picks a type;
  // anything else gets application/octet-stream.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-AbC123.js", "text/javascript"},
      {"/assets/index-AbC123.css", "text/css"},
      {"/assets/codex-AbC123.png", "image/png"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/archive.tar.gz", "application/octet-stream"},
      {"/assets.css/file", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
      {"/assets/UPPER.JS", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace velquor::shell
