/*
 * Tests read_page_call, which turns one message from the page into a command name, a list of
 * channel ids and arguments. The arguments are kept as sent, or are raw bytes decoded from Base64,
 * and malformed messages are refused with a non-empty error. Also tests named_channel, which
 * accepts a channel reference only when it names one of the call's own ids.
 */
#include "shell/bridge/page_call.hpp"

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace velquor::shell {
namespace {

// Dereferences without a check, so only well-formed literals are passed in.
json::Value parse(std::string_view text) { return *json::read(text); }

TEST(PageCall, ReadsTheCommandItsArgumentsAndChannels) {
  const auto call = read_page_call(
      R"({"command":"app_install_update","arguments":{"onProgress":{"__channel":3},"request":{"requestId":"x","payload":{"version":"1.0.0"}}},"channels":[3]})");
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->command, "app_install_update");
  ASSERT_TRUE(std::holds_alternative<json::Value>(call->arguments));
  // The writer prints object keys sorted, so payload comes before requestId here although it was
  // sent after it.
  EXPECT_EQ(json::to_compact(std::get<json::Value>(call->arguments)),
            R"({"onProgress":{"__channel":3},"request":{"payload":{"version":"1.0.0"},"requestId":"x"}})");
  EXPECT_EQ(call->channel_ids, std::vector<std::uint64_t>{3});
}

TEST(PageCall, ArgumentsPassAsSentForTheCommandToJudge) {
  // Not an object, or no arguments at all: the command layer rejects these itself.
  const auto number = read_page_call(R"({"command":"settings_update","arguments":5,"channels":[]})");
  ASSERT_TRUE(number.has_value());
  // Numbers keep their text, so 5 compares equal to number("5").
  EXPECT_EQ(std::get<json::Value>(number->arguments), json::Value::number("5"));
  const auto absent = read_page_call(R"({"command":"settings_update"})");
  ASSERT_TRUE(absent.has_value());
  // A missing arguments field becomes an empty object, while an explicit null stays null.
  EXPECT_EQ(std::get<json::Value>(absent->arguments), json::Value(json::Object{}));
  const auto nulled = read_page_call(R"({"command":"settings_update","arguments":null})");
  ASSERT_TRUE(nulled.has_value());
  EXPECT_TRUE(std::get<json::Value>(nulled->arguments).is_null());
}

TEST(PageCall, ByteBodiesArriveAsRawBytes) {
  const auto call = read_page_call(R"({"command":"settings_update","raw":"AAH/YWI="})");
  ASSERT_TRUE(call.has_value()) << call.error();
  ASSERT_TRUE(std::holds_alternative<desktop::RawBody>(call->arguments));
  // The length 5 is given because the expected bytes contain a NUL.
  EXPECT_EQ(std::get<desktop::RawBody>(call->arguments).bytes, std::string("\x00\x01\xff" "ab", 5));
  const auto empty = read_page_call(R"({"command":"x","raw":""})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(std::get<desktop::RawBody>(empty->arguments).bytes, "");
}

TEST(PageCall, UnreadableMessagesAreRefused) {
  // Refused: non-JSON and non-objects, a missing or non-text command, and channels that are not an
  // array of non-negative integers within 64 bits (2^64 is one too many). Also refused is raw that
  // is not a Base64 text made of whole 4-character groups.
  const char* messages[] = {
      "",
      "not json",
      "[]",
      R"({"arguments":{}})",
      R"({"command":7})",
      R"({"command":null})",
      R"({"command":"x","channels":"1"})",
      R"({"command":"x","channels":[-1]})",
      R"({"command":"x","channels":[1.5]})",
      R"({"command":"x","channels":[18446744073709551616]})",
      R"({"command":"x","raw":"not base64!"})",
      R"({"command":"x","raw":"abc"})",
      R"({"command":"x","raw":5})",
  };
  for (const char* message : messages) {
    const auto call = read_page_call(message);
    EXPECT_FALSE(call.has_value()) << message;
    if (!call) {
      EXPECT_FALSE(call.error().empty());
    }
  }
}

TEST(PageCall, OnlyTheCallsOwnChannelsCanBeNamed) {
  const std::uint64_t channels[] = {2, 5};
  // Only an object whose single key is __channel, holding a plain integer found in this list, is
  // accepted.
  EXPECT_EQ(named_channel(parse(R"({"__channel":5})"), channels), 5u);
  EXPECT_EQ(named_channel(parse(R"({"__channel":2})"), channels), 2u);
  const char* refused[] = {
      R"({"__channel":3})",           // another call's channel
      R"({"__channel":"5"})",         // a text
      R"({"__channel":5.0})",         // not a plain integer
      R"({"__channel":5,"extra":1})",  // more than the id
      R"({})", R"(null)", R"(5)", R"([5])",
  };
  for (const char* value : refused) EXPECT_EQ(named_channel(parse(value), channels), std::nullopt) << value;
  // With no channels listed, every reference is refused.
  EXPECT_EQ(named_channel(parse(R"({"__channel":5})"), {}), std::nullopt);
}

}  // namespace
}  // namespace velquor::shell
