/*
 * Tests the start replies the shell prepares before the page loads: the request arguments a start
 * call carries, and whether a bootstrap reply asks for a scan at start. It also tests the prelude
 * that prepends a table of prepared replies to the bridge script.
 */
#include "shell/bridge/start_replies.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "shell/bridge/bridge_script.hpp"

namespace velquor::shell {
namespace {

TEST(StartReplies, CallsCarryTheRequestThePageWouldSend) {
  // The payload is empty and the given id becomes requestId; keys are printed sorted.
  EXPECT_EQ(json::to_compact(start_call_arguments("6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")),
            R"({"request":{"payload":{},"requestId":"6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}})");
}

TEST(StartReplies, ScansAtStartOnlyForASuccessfulBootstrapThatAsksForIt) {
  // Only a reply with ok true, an object of data and a boolean true scanOnStartup scans; the text
  // "true", a missing flag, an error reply and unreadable text do not.
  const struct {
    const char* reply;
    bool scans;
  } cases[] = {
      {R"({"ok":true,"requestId":"r","data":{"settings":{"scanOnStartup":true}}})", true},
      {R"({"ok":true,"requestId":"r","data":{"settings":{"scanOnStartup":false}}})", false},
      {R"({"ok":true,"requestId":"r","data":{"settings":{"scanOnStartup":"true"}}})", false},
      {R"({"ok":true,"requestId":"r","data":{"settings":{}}})", false},
      {R"({"ok":true,"requestId":"r","data":null})", false},
      {R"({"ok":false,"requestId":"r","error":{"code":"X","message":"m","retryable":false}})", false},
      {R"({"ok":"yes","data":{"settings":{"scanOnStartup":true}}})", false},
      {"not json", false},
      {"[]", false},
  };
  for (const auto& item : cases) EXPECT_EQ(scans_at_start(item.reply), item.scans) << item.reply;
}

// The table the prelude hands the bridge: the string literal after "value: ", itself JSON text.
json::Value table_of(const std::string& script) {
  const std::string start = "value: ";
  // from is the first character after "value: ", which is the opening quote of a JSON string
  // literal.
  const auto from = script.find(start) + start.size();
  const auto to = script.find(", configurable: true });\n", from);
  const auto literal = json::read(std::string_view(script).substr(from, to - from));
  EXPECT_TRUE(literal && literal->is_string());
  // The literal's content is itself JSON text, so it is read a second time to get the table.
  const auto table = json::read(literal->as_string());
  EXPECT_TRUE(table.has_value());
  return table ? *table : json::Value();
}

TEST(StartReplies, ThePreludeHandsTheBridgeEachReplyWithItsRequest) {
  const std::vector<PreparedReply> replies = {
      {"app_bootstrap", "b-id", R"({"ok":true,"requestId":"b-id","data":{"text":"\"</script>\u2028 ✓"}})"},
      {"profiles_get", "p-id", R"({"ok":true,"requestId":"p-id","data":[{"__proto__":1}]})"},
  };
  const std::string script = bridge_script_with(replies);
  EXPECT_TRUE(script.starts_with("Object.defineProperty(window, \"__VELQUOR_PREPARED__\", { value: \""));
  // The prelude is only prepended; the bridge script that follows it is unchanged.
  EXPECT_TRUE(script.ends_with(bridge_script()));
  EXPECT_EQ(json::to_compact(table_of(script)),
            R"({"app_bootstrap":{"reply":{"data":{"text":"\"</script>)" "\xE2\x80\xA8" R"( ✓"},"ok":true,"requestId":"b-id"},)"
            R"("request":{"payload":{},"requestId":"b-id"}},)"
            R"("profiles_get":{"reply":{"data":[{"__proto__":1}],"ok":true,"requestId":"p-id"},)"
            R"("request":{"payload":{},"requestId":"p-id"}}})");
}

TEST(StartReplies, NothingPreparedLeavesTheBridgeScriptAlone) {
  EXPECT_EQ(bridge_script_with({}), bridge_script());
}

}  // namespace
}  // namespace velquor::shell
