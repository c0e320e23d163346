// The reply envelope and the progress messages.

#include <gtest/gtest.h>

#include "desktop/contract/command_response.hpp"
#include "desktop/contract/update_progress.hpp"

namespace velquor::contract {
namespace {

// The id is echoed as received: braces and upper-case hex are kept, not normalised.
TEST(CommandResponse, SuccessAndFailureFormsEchoTheRequestIdAsReceived) {
  const std::string id = "{00000000-0000-4000-8000-00000000000A}";
  // A false result is still written as data, not left out.
  EXPECT_EQ(serialize_response<bool>(id, false), R"({"ok":true,"requestId":"{00000000-0000-4000-8000-00000000000A}","data":false})");
  // NoData and an empty optional both give "data": null.
  EXPECT_EQ(serialize_response<NoData>("x", NoData{}), R"({"ok":true,"requestId":"x","data":null})");
  EXPECT_EQ(serialize_response<std::optional<LaunchResult>>("x", std::nullopt),
            R"({"ok":true,"requestId":"x","data":null})");
  EXPECT_EQ(serialize_response<std::string>("x", std::string("https://dl.example/wb.exe")),
            R"({"ok":true,"requestId":"x","data":"https://dl.example/wb.exe"})");
  // A vector becomes a JSON array, with the enumerations written as their texts.
  EXPECT_EQ(serialize_response<std::vector<LaunchResult>>("x", std::vector<LaunchResult>{{AgentId::opencode, LaunchMode::cli}}),
            R"({"ok":true,"requestId":"x","data":[{"agentId":"opencode","mode":"cli"}]})");
  // The id of a refused request is echoed too, even when it is not a UUID or holds a quote.
  EXPECT_EQ(serialize_error_response("not \"a\" uuid", make_app_error("INPUT_INVALID", "请求无效。", false)),
            "{\"ok\":false,\"requestId\":\"not \\\"a\\\" uuid\",\"error\":{\"code\":\"INPUT_INVALID\","
            "\"message\":\"请求无效。\",\"retryable\":false}}");
  // A failed result passed to serialize_response produces the error form, with the newline escaped
  // as \n.
  EXPECT_EQ(serialize_response<Settings>("x", tl::unexpected(make_app_error("A", "line\nfeed", true))),
            R"({"ok":false,"requestId":"x","error":{"code":"A","message":"line\nfeed","retryable":true}})");
}

// Keeps every body, including the ones it refuses, so the test can see that a refused message was
// still offered.
class RecordingChannel : public ProgressChannel {
 public:
  Status send(std::string body) override {
    bodies.push_back(std::move(body));
    if (refuse) return fail("CHANNEL_CLOSED", "closed", false);
    return {};
  }
  std::vector<std::string> bodies;
  bool refuse = false;
};

TEST(UpdateProgressChannel, SendsOneCompactRecordPerMessageAndPassesTheChannelsAnswer) {
  RecordingChannel channel;
  // send_update_progress reports whether the channel accepted the body; the third call is recorded
  // but returns false.
  EXPECT_TRUE(send_update_progress(channel, {UpdateStage::downloading, 0, std::nullopt}));
  EXPECT_TRUE(send_update_progress(channel, {UpdateStage::downloading, 262144, 1048576}));
  channel.refuse = true;
  EXPECT_FALSE(send_update_progress(channel, {UpdateStage::installing, 0, std::nullopt}));
  EXPECT_EQ(channel.bodies, (std::vector<std::string>{R"({"stage":"downloading","downloaded":0,"total":null})",
                                                       R"({"stage":"downloading","downloaded":262144,"total":1048576})",
                                                       R"({"stage":"installing","downloaded":0,"total":null})"}));
}

}  // namespace
}  // namespace velquor::contract
