// What a probe may request: address checks in their order, the endpoint path per protocol, and
// the key and model checks.

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/probes/probe_errors.hpp"
#include "infrastructure/probes/probe_reply.hpp"
#include "infrastructure/probes/probe_target.hpp"

namespace velquor::probes {
namespace {

// Surrounding spaces are trimmed, the host is lowercased and the default port 443 is dropped.
// Plain HTTP is accepted only for loopback names.
TEST(ProbeAddress, AcceptsHttpsAndLoopbackHttp) {
  const char* accepted[] = {"  https://API.Example.com:443/v1  ", "http://localhost:8080", "http://127.0.0.1:1/x",
                            "http://[::1]:9/", "https://example.com/"};
  for (const char* address : accepted) EXPECT_TRUE(check_probe_address(address)) << address;
  EXPECT_EQ(check_probe_address("https://API.Example.com:443/v1")->href(), "https://api.example.com/v1");
}

TEST(ProbeAddress, RefusesEverythingElseWithItsMessage) {
  // Each of these lacks a scheme or authority: empty, blank, host without a scheme, bare path, or
  // a malformed scheme separator.
  for (const char* address : {"", "   ", "api.example.com/v1", "/v1", "http//x"}) {
    EXPECT_EQ(check_probe_address(address).error(), address_not_absolute()) << address;
  }
  for (const char* address : {"http://example.com", "http://127.0.0.2", "http://localhost.example", "ftp://x.com",
                              "https://user@example.com", "https://:pw@example.com", "https://example.com/v1?",
                              "https://example.com/v1#", "https://example.com/?a=1", "file:///etc/passwd"}) {
    EXPECT_EQ(check_probe_address(address).error(), address_not_allowed()) << address;
  }
}

// The 2048-character limit is counted before trimming. The exact string of 2048 characters passes,
// and one leading space makes 2049, which is refused even though trimming would bring it back
// under.
TEST(ProbeAddress, TheLengthCountsTheTextAsReceived) {
  const std::string base = "https://example.com/";
  const std::string exact = base + std::string(2048 - base.size(), 'a');
  EXPECT_TRUE(check_probe_address(exact));
  EXPECT_EQ(check_probe_address(" " + exact).error(), address_not_allowed());
}

// An empty path, "/", "/v1" or "/v1/" gives the standard endpoint. Any other base gets the
// protocol's suffix, with "/v1" added only for anthropic. A path already naming one protocol's
// endpoint, trailing slashes included, is kept for that protocol and refused for the others.
// Matching is case-sensitive, so "/v1/Messages" is just a base.
TEST(ProbeEndpoint, PathPerProtocol) {
  struct Case {
    const char* path;
    const char* responses;
    const char* anthropic;
    const char* chat;
  };
  const Case cases[] = {
      {"", "/v1/responses", "/v1/messages", "/v1/chat/completions"},
      {"/", "/v1/responses", "/v1/messages", "/v1/chat/completions"},
      {"/v1", "/v1/responses", "/v1/messages", "/v1/chat/completions"},
      {"/v1/", "/v1/responses", "/v1/messages", "/v1/chat/completions"},
      {"/api", "/api/responses", "/api/v1/messages", "/api/chat/completions"},
      {"/v1/messages/", nullptr, "/v1/messages/", nullptr},
      {"/v1/responses", "/v1/responses", nullptr, nullptr},
      {"/v1/chat/completions//", nullptr, nullptr, "/v1/chat/completions//"},
      {"/v1/models", nullptr, nullptr, nullptr},
      {"/v1/Messages", "/v1/Messages/responses", "/v1/Messages/v1/messages", "/v1/Messages/chat/completions"},
  };
  for (const Case& c : cases) {
    const std::pair<Protocol, const char*> wanted[] = {
        {Protocol::responses, c.responses}, {Protocol::anthropic, c.anthropic}, {Protocol::chat_completions, c.chat}};
    for (const auto& [protocol, path] : wanted) {
      SCOPED_TRACE(std::string(c.path) + " " + std::to_string(static_cast<int>(protocol)));
      // Every address here is valid HTTPS, so the check's value is dereferenced directly.
      auto endpoint = model_endpoint(*check_probe_address(std::string("https://h.example") + c.path), protocol);
      if (path == nullptr) {
        EXPECT_EQ(endpoint.error(), address_names_another_protocol());
      } else {
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(endpoint->href(), std::string("https://h.example") + path);
      }
    }
  }
}

TEST(ProbeInput, KeyAndModelRules) {
  // Trimming also removes the trailing ideographic space, while inner spaces are kept.
  EXPECT_EQ(*check_probe_key("  sk-with inner space \u3000"), "sk-with inner space");
  // Refused keys: empty, blank, a control character at any position (including one encoded in two
  // bytes), and 8193 characters. The next check shows 8192 characters are accepted.
  for (const std::string& key : {std::string(""), std::string(" \t"), std::string("sk-\x01"), std::string("sk\n"),
                                std::string("\tsk"), std::string("sk\xC2\x85"), std::string(8193, 'k')}) {
    EXPECT_EQ(check_probe_key(key).error(), probe_key_invalid()) << key;
  }
  EXPECT_TRUE(check_probe_key(std::string(8192, 'k')));
  EXPECT_EQ(*check_probe_model(" gpt-x "), "gpt-x");
  // DEL makes a model invalid, and 257 characters are refused.
  for (const std::string& model : {std::string(""), std::string("  "), std::string("m\x7F"), std::string(257, 'm')}) {
    EXPECT_EQ(check_probe_model(model).error(), probe_model_invalid()) << model;
  }
}

// Every body in the cases is valid JSON, so the read result is dereferenced.
json::Value parse(std::string_view text) { return *json::read(text); }

TEST(ProbeReply, ExtractsTheModelTextPerProtocol) {
  struct Case {
    Protocol protocol;
    const char* body;
    std::optional<std::string> reply;
  };
  // Responses protocol: output_text parts are joined across items, skipping reasoning items and
  // refusals, and whitespace is kept. A non-string status is ignored, while "incomplete" or a
  // non-array output gives no reply. Anthropic: text parts are joined and tool_use is skipped; a
  // null error is fine, an error object is not, and blank text gives nothing. Chat: the first
  // choice needs finish_reason "stop" and string content.
  const Case cases[] = {
      {Protocol::responses,
       R"({"status":"completed","output":[{"type":"reasoning"},{"content":[{"type":"output_text","text":"O"},{"type":"refusal","text":"x"},{"type":"output_text","text":"K"}]}]})",
       "OK"},
      {Protocol::responses, R"({"output":[{"content":[{"type":"output_text","text":" OK "}]}]})", " OK "},
      {Protocol::responses, R"({"status":7,"output":[{"content":[{"type":"output_text","text":"OK"}]}]})", "OK"},
      {Protocol::responses, R"({"status":"incomplete","output":[{"content":[{"type":"output_text","text":"OK"}]}]})",
       std::nullopt},
      {Protocol::responses, R"({"output":{}})", std::nullopt},
      {Protocol::anthropic, R"({"content":[{"type":"text","text":"O"},{"type":"tool_use"},{"type":"text","text":"K"}]})",
       "OK"},
      {Protocol::anthropic, R"({"error":null,"content":[{"type":"text","text":"OK"}]})", "OK"},
      {Protocol::anthropic, R"({"error":{},"content":[{"type":"text","text":"OK"}]})", std::nullopt},
      {Protocol::anthropic, R"({"content":[{"type":"text","text":" \n "}]})", std::nullopt},
      {Protocol::chat_completions, R"({"choices":[{"finish_reason":"stop","message":{"content":"OK"}}]})", "OK"},
      {Protocol::chat_completions, R"({"choices":[{"finish_reason":"length","message":{"content":"OK"}}]})",
       std::nullopt},
      {Protocol::chat_completions, R"({"choices":[{"message":{"content":"OK"}}]})", std::nullopt},
      {Protocol::chat_completions, R"({"choices":[]})", std::nullopt},
      {Protocol::chat_completions, R"({"choices":[{"finish_reason":"stop","message":{"content":null}}]})",
       std::nullopt},
      {Protocol::chat_completions, R"(["choices"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(extract_probe_reply(c.protocol, parse(c.body)), c.reply);
  }
}

TEST(ProbeReply, CleaningMasksTheKeyDropsControlsAndCuts) {
  // Every occurrence of the key is masked.
  EXPECT_EQ(clean_reply("key sk-secret here sk-secret", "sk-secret"), "key [API Key] here [API Key]");
  // Tab, DEL and a two-byte control character are dropped, while the newline is kept.
  EXPECT_EQ(clean_reply("a\tb\nc\x7f\xC2\x80", "k"), "ab\nc");
  // A control character inside the echoed key must not keep it from being masked.
  EXPECT_EQ(clean_reply("sk-se\x01" "cret", "sk-secret"), "[API Key]");
  const std::string long_text(200, 'a');
  // The result is cut at 300 scalars: 200 'a' and 100 'b' fill the budget, so the CJK characters
  // after them are dropped. An empty key masks nothing.
  EXPECT_EQ(clean_reply(long_text + std::string(100, 'b') + "中文中文", ""), long_text + std::string(100, 'b'));
  // The cut counts Unicode scalars, not bytes.
  EXPECT_EQ(text::scalar_count(clean_reply(std::string(400, 'x'), "k")), 300u);
}

}  // namespace
}  // namespace velquor::probes

