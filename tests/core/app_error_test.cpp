/*
 * Checks the error record and the Result helpers: make_app_error copies its three arguments,
 * display_text, debug_text and the stream operator format an error, and TRY hands a value on or
 * returns the first error from the enclosing function.
 */
#include "core/app_error.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/result.hpp"

namespace velquor {
namespace {

TEST(AppError, MakeCopiesAllThreeFields) {
  std::string code = "INPUT_INVALID";
  std::string message = "请求无效。";
  const AppError error = make_app_error(code, message, false);
  // Changing the source strings after construction shows the error holds its own copies.
  code.assign("CHANGED");
  message.assign("changed");
  EXPECT_EQ(error.code, "INPUT_INVALID");
  EXPECT_EQ(error.message, "请求无效。");
  EXPECT_FALSE(error.retryable);
}

TEST(AppError, DisplayTextIsCodeColonBlankMessage) {
  EXPECT_EQ(display_text(make_app_error("LOCAL_CORE_UNAVAILABLE", "本地核心暂时不可用，请重新启动应用。", true)),
            "LOCAL_CORE_UNAVAILABLE: 本地核心暂时不可用，请重新启动应用。");
  // Empty code and message still keep the ": " separator.
  EXPECT_EQ(display_text(make_app_error("", "", false)), ": ");
}

TEST(AppError, DebugTextNamesTheRecordAndQuotesTexts) {
  EXPECT_EQ(debug_text(make_app_error("PROBE_BUSY", "已有测试正在运行，请等待完成。", true)),
            "AppError { code: \"PROBE_BUSY\", message: \"已有测试正在运行，请等待完成。\", retryable: true }");
  // Quotes and backslashes inside a text are escaped with a backslash.
  EXPECT_EQ(debug_text(make_app_error("X", "say \"hi\" \\ bye", false)),
            "AppError { code: \"X\", message: \"say \\\"hi\\\" \\\\ bye\", retryable: false }");
  // Line breaks are escaped, so one error stays one line.
  EXPECT_EQ(debug_text(make_app_error("X", "a\nb", false)), "AppError { code: \"X\", message: \"a\\u000ab\", retryable: false }");
  std::ostringstream out;
  out << make_app_error("A", "b", false);
  EXPECT_EQ(out.str(), "AppError { code: \"A\", message: \"b\", retryable: false }");
}

Result<int> half(int value) {
  if (value % 2 != 0) return fail("INPUT_INVALID", "odd", false);
  return value / 2;
}

Result<int> quarter(int value) {
  // For 8: half gives 4, then 2. For 6: half gives 3, the second half fails as odd, and that error
  // is returned.
  const int h = TRY(half(value));
  return TRY(half(h));
}

Status check_even(int value) {
  // In a Status function TRY discards the value and only passes the error on.
  TRY(half(value));
  return {};
}

TEST(ResultTry, PassesValuesAndReturnsTheFirstError) {
  EXPECT_EQ(quarter(8), 2);
  ASSERT_FALSE(quarter(6).has_value());
  EXPECT_EQ(quarter(6).error(), make_app_error("INPUT_INVALID", "odd", false));
  EXPECT_TRUE(check_even(4).has_value());
  EXPECT_FALSE(check_even(3).has_value());
}

}  // namespace
}  // namespace velquor
