/*
 * Tests respond_to_asset_request, which answers a method, a path and a policy text from the
 * embedded asset table. Found files get 200 with their table bytes and content type. Every answer
 * carries the policy and nosniff headers, and missing paths and other methods get error statuses.
 */
#include "shell/assets/asset_response.hpp"

#include <gtest/gtest.h>

#include "shell/assets/embedded_assets.hpp"

namespace velquor::shell {
namespace {

// Returns the first header with exactly this name. An absent header yields the text <missing>,
// which no expected value equals, so the check fails instead of matching an empty string.
std::string header(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<missing>";
}

TEST(AssetResponse, ServesTheEmbeddedBytesWithThePolicy) {
  const auto* page = find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  for (std::string_view path : {"/", "/index.html"}) {
    const auto response = respond_to_asset_request("GET", path, "default-src 'self'");
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.content_type, "text/html");
    // Equal data pointers show the body views the table's own bytes; "/" is answered with the same
    // page as "/index.html".
    EXPECT_EQ(response.body.data(), page->bytes.data()) << "served from the table, not a copy";
    EXPECT_EQ(response.body.size(), page->bytes.size());
  }
  for (const auto& asset : embedded_assets()) {
    const auto response = respond_to_asset_request("GET", asset.path, "p");
    EXPECT_EQ(response.status, 200) << asset.path;
    EXPECT_EQ(response.body, asset.bytes) << asset.path;
    EXPECT_EQ(response.content_type, asset.content_type) << asset.path;
  }
}

TEST(AssetResponse, EveryAnswerCarriesThePolicyAndNoSniffing) {
  // Failing requests (a missing file, a refused method, a directory path) are included so the two
  // headers are checked on those answers too.
  const std::pair<std::string_view, std::string_view> requests[] = {
      {"GET", "/index.html"}, {"HEAD", "/index.html"}, {"GET", "/missing.js"},
      {"POST", "/index.html"}, {"GET", "/assets/"},    {"PUT", "/missing"},
  };
  for (const auto& [method, path] : requests) {
    const auto response = respond_to_asset_request(method, path, "default-src 'self'; object-src 'none'");
    EXPECT_EQ(header(response, "Content-Security-Policy"), "default-src 'self'; object-src 'none'") << method << path;
    EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff") << method << path;
  }
}

TEST(AssetResponse, MissingFilesAndOtherMethodsAreRefused) {
  const auto missing = respond_to_asset_request("GET", "/assets/nothing.js", "p");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.content_type, "text/plain");
  const auto posted = respond_to_asset_request("POST", "/index.html", "p");
  EXPECT_EQ(posted.status, 405);
  // HEAD is accepted like GET but sends no body.
  const auto head = respond_to_asset_request("HEAD", "/index.html", "p");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
}

}  // namespace
}  // namespace velquor::shell
