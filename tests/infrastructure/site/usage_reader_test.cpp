// The readers of the usage and token-log replies: every shape the service may send, and every
// one it must not.

#include <gtest/gtest.h>

#include <string>

#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/site/site_key.hpp"
#include "infrastructure/site/usage_reader.hpp"

namespace velquor::site {
namespace {

// A fixed fetch time in milliseconds since the epoch, shared by every parse below so that
// fetched_at comes out as a known text; its millisecond part, 123, shows up as ".123" in the
// expected strings.
const auto at = time_text::TimePoint(std::chrono::milliseconds(1765832000123));

// Splices 'available' into the reply unquoted, as raw JSON, so a caller can pass a number, a
// quoted string or a literal; 'extra' lands after unlimited_quota inside the data object, which is
// how a repeated key or an unknown member gets in.
std::string usage_body(const std::string& available, const std::string& extra = "") {
  return R"({"code":true,"data":{"object":"token_usage","total_available":)" + available +
         R"(,"total_used":5,"total_granted":-0,"unlimited_quota":false)" + extra + "}}";
}

// Forty digits are far past any 64-bit integer and "-0" keeps its sign, so the reader must keep
// each amount as the text that was sent rather than convert it. The unknown "other" member, with
// its nested array, object and null, must be skipped without error.
TEST(UsageReader, KeepsTheAmountTextsExactly) {
  const std::string forty = "1234567890123456789012345678901234567890";
  auto snapshot = parse_usage_response(usage_body(forty, R"(,"other":[1,{"x":null}])"), at);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->total_available, forty);
  EXPECT_EQ(snapshot->total_used, "5");
  EXPECT_EQ(snapshot->total_granted, "-0");
  EXPECT_FALSE(snapshot->unlimited_quota);
  EXPECT_EQ(snapshot->fetched_at, "2025-12-15T20:53:20.123Z");
  EXPECT_EQ(snapshot->unit, "raw_quota");
}

// Every body here must give the same usage_reply_invalid error: a quoted, fractional, exponent or
// leading-zero amount, null or a boolean, a repeated key, code false or a string, an object other
// than token_usage, no unlimited_quota, no data, trailing text, a cut body, a lone 0xFF byte, a
// top-level array and an empty body.
TEST(UsageReader, RefusesEveryOtherShape) {
  const std::string cases[] = {
      usage_body("\"12\""),
      usage_body("1.5"),
      usage_body("1e3"),
      usage_body("007"),
      usage_body("null"),
      usage_body("true"),
      usage_body("1", R"(,"total_used":6)"),  // a key given twice
      R"({"code":false,"data":{"object":"token_usage","total_available":1,"total_used":1,"total_granted":1,"unlimited_quota":true}})",
      R"({"code":true,"data":{"object":"balance","total_available":1,"total_used":1,"total_granted":1,"unlimited_quota":true}})",
      R"({"code":true,"data":{"object":"token_usage","total_available":1,"total_used":1,"total_granted":1}})",
      R"({"code":"true","data":{}})",
      R"({"code":true})",
      usage_body("1") + " x",
      usage_body("1").substr(0, 40),  // cut short
      "\xff",
      "[]",
      "",
  };
  for (const std::string& body : cases) {
    // All cases share one expectation, so the trace prints the body that failed.
    SCOPED_TRACE(body);
    EXPECT_EQ(parse_usage_response(body, at).error(), usage_reply_invalid());
  }
  // Trailing whitespace (space, tab, CR, LF) after the object is accepted, unlike the trailing "
  // x" case above.
  EXPECT_TRUE(parse_usage_response(usage_body("1") + " \t\r\n", at));
}

TEST(UsageReader, SixtyFourKibibytesAreReadAndOneByteMoreIsNot) {
  // Pads with spaces just before the closing brace until the body is exactly usage_body_limit
  // bytes; whitespace between tokens keeps the JSON valid, so only the size can decide the
  // outcome.
  std::string body = usage_body("1");
  body.insert(body.size() - 1, std::string(usage_body_limit - body.size(), ' '));
  ASSERT_EQ(body.size(), usage_body_limit);
  EXPECT_TRUE(parse_usage_response(body, at));
  // One more space puts the body one byte over the limit, which must give usage_reply_too_large,
  // an error distinct from usage_reply_invalid.
  body.insert(body.size() - 1, " ");
  EXPECT_EQ(parse_usage_response(body, at).error(), usage_reply_too_large());
}

// An optional minus, then digits with no leading zero except a lone 0, and no length limit. A plus
// sign, fraction, exponent, leading space, lone minus and empty text are refused.
TEST(IntegerText, SignedDigitsWithoutLeadingZeros) {
  for (const char* good : {"0", "-0", "-12", "99999999999999999999999999"}) EXPECT_TRUE(parse_integer_text(good)) << good;
  for (const char* bad : {"", "-", "00", "-01", "+1", "1.0", "1e2", " 1"}) EXPECT_FALSE(parse_integer_text(bad)) << bad;
}

// The records are already comma-separated JSON texts; success is spliced in raw so a test can pass
// false or any other literal.
std::string log_body(const std::string& records, const std::string& success = "true") {
  return R"({"success":)" + success + R"(,"data":[)" + records + "]}";
}

// Only type-2 records are summed: input 10+0=10, output 3+4=7, total 17, request_count 2, while
// record_count counts all four. from and to are the earliest and latest created_at of the summed
// records, 0 and 86400 seconds. Records of other types may leave fields out or give them as null,
// with unknown members.
TEST(TokenLog, SumsTypeTwoRecordsAndCountsAll) {
  auto usage = parse_token_log(
      log_body(R"({"type":2,"prompt_tokens":10,"completion_tokens":3,"created_at":86400},)"
               R"({"type":1},{"type":3,"prompt_tokens":null,"created_at":null,"extra":"x"},)"
               R"({"type":2,"prompt_tokens":0,"completion_tokens":4,"created_at":0})"),
      at);
  ASSERT_TRUE(usage) << usage.error();
  EXPECT_EQ(usage->input_tokens, "10");
  EXPECT_EQ(usage->output_tokens, "7");
  EXPECT_EQ(usage->total_tokens, "17");
  EXPECT_EQ(usage->request_count, 2u);
  EXPECT_EQ(usage->record_count, 4u);
  EXPECT_EQ(usage->from, "1970-01-01T00:00:00Z");
  EXPECT_EQ(usage->to, "1970-01-02T00:00:00Z");
  EXPECT_EQ(usage->fetched_at, "2025-12-15T20:53:20.123Z");
}

// With no type-2 record the sums are the text "0" and from/to stay empty; types 0 and 255 are both
// accepted.
TEST(TokenLog, NoCountedRecordGivesZerosAndNoTimes) {
  auto usage = parse_token_log(log_body(R"({"type":0},{"type":255})"), at);
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->input_tokens, "0");
  EXPECT_EQ(usage->total_tokens, "0");
  EXPECT_EQ(usage->request_count, 0u);
  EXPECT_EQ(usage->record_count, 2u);
  EXPECT_FALSE(usage->from);
  EXPECT_FALSE(usage->to);
}

// Each of 1000 records gives 2^64-1 in both token fields, so the sums pass 64 bits: input is
// (2^64-1)×1000 = 18446744073709551615000 and the total is twice that. created_at is the largest
// time format_log_time accepts.
TEST(TokenLog, AThousandRecordsOfTheLargestCountsSumPastSixtyFourBits) {
  std::string records;
  for (int i = 0; i < 1000; ++i) {
    if (i > 0) records += ",";
    records += R"({"type":2,"prompt_tokens":18446744073709551615,"completion_tokens":18446744073709551615,"created_at":8210266876799})";
  }
  auto usage = parse_token_log(log_body(records), at);
  ASSERT_TRUE(usage) << usage.error();
  EXPECT_EQ(usage->input_tokens, "18446744073709551615000");
  EXPECT_EQ(usage->total_tokens, "36893488147419103230000");
  EXPECT_EQ(usage->to, "+262142-12-31T23:59:59Z");
  // One more record, even of type 1, which is not summed, turns the same log into
  // token_log_invalid.
  EXPECT_EQ(parse_token_log(log_body(records + R"(,{"type":1})"), at).error(), token_log_invalid());
}

// success false gives token_log_unavailable before data is looked at, whether data is null, empty,
// holds records or is absent.
TEST(TokenLog, SuccessFalseIsUnavailableWhateverTheData) {
  for (const char* data : {"null", "[]", "[{\"type\":2}]"}) {
    EXPECT_EQ(parse_token_log(std::string(R"({"success":false,"data":)") + data + "}", at).error(),
              token_log_unavailable());
  }
  EXPECT_EQ(parse_token_log(R"({"success":false})", at).error(), token_log_unavailable());
}

TEST(TokenLog, RefusesMalformedLogs) {
  // Each must give token_log_invalid: data null or absent, success not a boolean or absent, a
  // type-2 record lacking completion_tokens, created_at negative, past the limit or null, a type
  // outside 0–255 or quoted, no type, a fractional or 2^64 token count even on a type-1 record,
  // created_at of 2^63, a repeated key, a record that is not an object, a cut body and a trailing
  // comma.
  const std::string cases[] = {
      R"({"success":true,"data":null})",
      R"({"success":true})",
      R"({"success":"yes","data":[]})",
      R"({"data":[]})",
      log_body(R"({"type":2,"prompt_tokens":1,"created_at":1})"),  // no completion_tokens
      log_body(R"({"type":2,"prompt_tokens":1,"completion_tokens":1,"created_at":-1})"),
      log_body(R"({"type":2,"prompt_tokens":1,"completion_tokens":1,"created_at":8210266876800})"),
      log_body(R"({"type":2,"prompt_tokens":1,"completion_tokens":1,"created_at":null})"),
      log_body(R"({"type":256})"),
      log_body(R"({"type":-1})"),
      log_body(R"({"type":"2"})"),
      log_body(R"({"prompt_tokens":1})"),
      log_body(R"({"type":1,"prompt_tokens":1.5})"),
      log_body(R"({"type":1,"prompt_tokens":18446744073709551616})"),
      log_body(R"({"type":1,"created_at":9223372036854775808})"),
      log_body(R"({"type":1,"type":2})"),
      log_body("1"),
      log_body(R"({"type":1})").substr(0, 30),
      log_body(R"({"type":1})") + ",",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(parse_token_log(body, at).error(), token_log_invalid());
  }
  std::string big = log_body("");
  // Spaces before the closing brace make the body token_log_body_limit+1 bytes; an oversized log
  // gives token_log_invalid, not an error of its own as the usage reply does.
  big.insert(big.size() - 1, std::string(token_log_body_limit + 1 - big.size(), ' '));
  EXPECT_EQ(parse_token_log(big, at).error(), token_log_invalid());
}

// Seconds since the epoch become UTC text with no fraction; past four year digits the year gets a
// leading plus and more digits. A negative time, or anything after latest_log_time, gives
// token_log_invalid.
TEST(TokenLog, LogTimesOutsideTheRangeAreRefused) {
  EXPECT_EQ(*format_log_time(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(*format_log_time(1765832000), "2025-12-15T20:53:20Z");
  EXPECT_EQ(*format_log_time(253402300799), "9999-12-31T23:59:59Z");
  EXPECT_EQ(*format_log_time(253402300800), "+10000-01-01T00:00:00Z");
  EXPECT_EQ(format_log_time(-1).error(), token_log_invalid());
  EXPECT_EQ(format_log_time(latest_log_time + 1).error(), token_log_invalid());
}

TEST(SiteKey, TheKeyTextRules) {
  // Accepted keys run from a few bytes up to 4096, and may hold non-ASCII UTF-8, including a
  // four-byte character.
  const std::string ok_cases[] = {"sk-abc", std::string(4096, 'k'), "钥匙-中文", "a\xF0\x9F\x94\x91"};
  for (const auto& key : ok_cases) EXPECT_TRUE(validate_site_key(SecretBuffer(key))) << key;
  // Refused, all with key_rule_broken: empty, 4097 bytes, space, tab, no-break and ideographic
  // spaces, line separator, next line, DEL, a C1 control, a NUL and a byte that is not UTF-8. The
  // NUL case is built with an explicit length of 4 so that the string keeps the byte.
  const std::string bad_cases[] = {"", std::string(4097, 'k'), "sk abc", "sk\tabc", "sk\u00A0abc", "sk\u3000abc",
                                   "sk\u2028", "sk\u0085", "sk\x7F", "sk\xC2\x9F", std::string("sk\0a", 4), "sk\xFF"};
  for (const auto& key : bad_cases) {
    SCOPED_TRACE(key);
    auto refused = validate_site_key(SecretBuffer(key));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), key_rule_broken());
  }
}

}  // namespace
}  // namespace velquor::site
