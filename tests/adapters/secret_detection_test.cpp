#include <gtest/gtest.h>

#include "adapters/lib/secret_detection.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::value_of;

TEST(SecretFieldName, BroadRule) {
  for (const char* name : {"ANTHROPIC_AUTH_TOKEN", "apiKey", "Api-Key", "clientSecret", "my_credential_file", "bearer",
                           "Proxy-Authorization", "passwd_token_hint", "ÄPI·KEY_TOKEN"}) {
    EXPECT_TRUE(is_secret_field_name(name)) << name;
  }
  for (const char* name : {"model", "base_url", "key", "auth", "env_key", "pass"}) {
    EXPECT_FALSE(is_secret_field_name(name)) << name;
  }
}

TEST(LooksLikeSecretValue, HiddenAndShown) {
  const std::vector<std::string> none;
  for (const char* shown : {"gpt-5", "https://api.example.com/v1", "sk-short", "claude-sonnet-5"}) {
    EXPECT_FALSE(looks_like_secret_value(shown, none)) << shown;
  }
  for (const char* hidden : {"Bearer abc", "x token=1", "a\tb", "https://h/p?q=1", "user@https://h",
                             "sk-abcdefgh", "id AKIAABCDEFGHIJKL", "ghp_abcdefghijkl", "%2D%2D%2D%2D%2DBEGIN KEY"}) {
    EXPECT_TRUE(looks_like_secret_value(hidden, none)) << hidden;
  }
  EXPECT_FALSE(looks_like_secret_value("xsk-abcdefghijk", none));
  EXPECT_TRUE(looks_like_secret_value(std::string(241, 'a') + "-", none));
  EXPECT_TRUE(looks_like_secret_value(std::string(40, 'a'), none));
  EXPECT_FALSE(looks_like_secret_value(std::string(39, 'a'), none));
  EXPECT_TRUE(looks_like_secret_value("a\xC2\x85z", none));
  std::vector<std::string> secrets;
  add_secret_value("my secret", secrets);
  EXPECT_EQ(secrets.size(), 1u);
  add_secret_value("a%20b", secrets);
  EXPECT_EQ(secrets, (std::vector<std::string>{"my secret", "a%20b", "a b"}));
  EXPECT_TRUE(looks_like_secret_value("it is my%20secret", secrets));
  add_secret_value("", secrets);
  EXPECT_EQ(secrets.size(), 3u);
}

TEST(FindSecretPaths, ExactNamesAndPlaces) {
  const json::Value document = value_of(R"({
    "env": {"ANTHROPIC_AUTH_TOKEN": "t", "OTHER": "o"},
    "apiKey": {"value": "v"},
    "providers": [{"api_key": "k", "name": "n"}],
    "tokens": ["a", "b"],
    "auth_token": 5,
    "credential": "c",
    "passwd_token_hint": "h",
    "refs": {"ANY": "x", "deep": {"inner": "y"}},
    "records": {"key": "r", "Key": "not"}
  })");
  std::vector<std::string> joined;
  for (const KeyPath& path : find_secret_paths(document)) {
    std::string text;
    for (const auto& segment : path) text += "/" + segment;
    joined.push_back(text);
  }
  EXPECT_EQ(joined, (std::vector<std::string>{"/env/ANTHROPIC_AUTH_TOKEN", "/providers/0/api_key", "/records/key",
                                              "/refs/ANY", "/refs/deep/inner"}));
}

}  // namespace
}  // namespace velquor::adapters

namespace velquor::adapters {
namespace {

TEST(CollectSecretValues, FieldsAndUrlParts) {
  const json::Value document = testing::value_of(R"({
    "apiKey": "sk-whole",
    "env": {"token": "a%20b", "nested_secret": {"inner": ["x", 5, ""]}},
    "link": "https://us%65r:p%40ss@files.example/get?page=2&signature=abc&X-Api-Key=k1&sig=&key=k2#frag",
    "note": "mailto:team@example.com#ref",
    "plain": "https://files.example/doc",
    "model": "gpt-5"
  })");
  EXPECT_EQ(collect_secret_values(document),
            (std::vector<std::string>{"sk-whole", "x", "a%20b", "a b", "us%65r", "user", "p%40ss", "p@ss", "abc", "k1",
                                      "k2", "frag", "ref"}));
  EXPECT_TRUE(collect_secret_values(testing::value_of(R"({"urls": ["https://h/", "not a url"], "n": 1})")).empty());
}

// A key passed on an MCP server's command line is a secret too, in either flag form.
TEST(CommandLineSecrets, FlagValuesInArrays) {
  const json::Value document = testing::value_of(R"({
    "mcpServers": {"search": {"command": "npx", "args": ["-y", "search-mcp", "--api-key", "sk-one", "--port", "80",
                                                           "--TOKEN=tok-two", "--Key", "k3", "--password", "--verbose",
                                                           "-secret", "s4", "--client-secret=", "--keyring", "x"]}},
    "mcp": {"local": {"command": ["server", "--auth-token", "t5"]}},
    "args": ["--token"]
  })");
  EXPECT_EQ(collect_secret_values(document), (std::vector<std::string>{"t5", "sk-one", "tok-two", "k3", "s4"}));
  EXPECT_EQ(find_secret_paths(document),
            (std::vector<KeyPath>{{"mcp", "local", "command", "2"},
                                  {"mcpServers", "search", "args", "3"},
                                  {"mcpServers", "search", "args", "6"},
                                  {"mcpServers", "search", "args", "8"},
                                  {"mcpServers", "search", "args", "12"},
                                  {"mcpServers", "search", "args", "13"}}));
  // The document's other texts that hold such a key are hidden from summaries too.
  EXPECT_TRUE(looks_like_secret_value("run with sk-one", collect_secret_values(document)));
  EXPECT_FALSE(looks_like_secret_value("search-mcp", collect_secret_values(document)));
}

}  // namespace
}  // namespace velquor::adapters
