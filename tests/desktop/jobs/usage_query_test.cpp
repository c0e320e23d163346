// The parallel usage query: both halves always come back, each with its own outcome, and the two
// requests really overlap.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop/jobs/usage_query.hpp"

namespace velquor::desktop {
namespace {

// Each query checks that it receives exactly this key, and the outcome must return it unchanged.
const std::string key = "sk-velquor-0123456789abcdef";

contract::UsageSnapshot snapshot() {
  contract::UsageSnapshot usage;
  usage.total_available = "1200";
  // A negative amount stays a string, and a later check shows the value comes back unchanged.
  usage.total_used = "-3";
  usage.total_granted = "1197";
  usage.fetched_at = "2025-01-02T03:04:05.678Z";
  return usage;
}

contract::TokenUsage tokens() {
  contract::TokenUsage usage;
  usage.input_tokens = "10";
  usage.output_tokens = "5";
  usage.total_tokens = "15";
  usage.request_count = 2;
  usage.record_count = 2;
  usage.fetched_at = "2025-01-02T03:04:05.678Z";
  return usage;
}

// Each half fails with a different error, so an error landing in the wrong half would be caught.
const AppError network = make_app_error("SITE_NETWORK", "无法连接站点。", true);
const AppError too_large = make_app_error("SITE_RESPONSE_TOO_LARGE", "站点响应过大。", true);

TEST(UsageQueryTest, EachHalfKeepsItsOwnOutcome) {
  struct Case {
    bool usage_fails;
    bool tokens_fail;
  };
  // All four combinations of success and failure across the two halves.
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    site::UsageQueries queries{
        [&](SecretBuffer given) -> Result<contract::UsageSnapshot> {
          EXPECT_EQ(given.view(), key);
          if (c.usage_fails) return fail(network);
          return snapshot();
        },
        [&](SecretBuffer given) -> Result<contract::TokenUsage> {
          EXPECT_EQ(given.view(), key);
          if (c.tokens_fail) return fail(too_large);
          return tokens();
        }};
    // The key is moved in as a SecretBuffer and comes back in outcome.key next to both results.
    auto outcome = profile_usage_query_job(SecretBuffer(key), queries);
    EXPECT_EQ(outcome.key.view(), key) << "the key comes back byte for byte";
    EXPECT_EQ(outcome.results.usage.has_value(), !c.usage_fails);
    EXPECT_EQ(outcome.results.token_usage.has_value(), !c.tokens_fail);
    if (c.usage_fails) {
      EXPECT_EQ(outcome.results.usage.error(), network);
    }
    if (c.tokens_fail) {
      EXPECT_EQ(outcome.results.token_usage.error(), too_large);
    }
    if (!c.usage_fails) {
      // A successful usage half carries the snapshot's fields through unchanged.
      EXPECT_EQ(outcome.results.usage->total_used, "-3");
    }
  }
}

TEST(UsageQueryTest, BothRequestsRunAtTheSameTime) {
  // Each query waits until the other has started; run one after the other, they would time out.
  std::promise<void> usage_started;
  std::promise<void> tokens_started;
  // The futures are crossed. The usage query waits on tokens_started and the token query waits on
  // usage_started, so each can finish only after the other has begun.
  auto usage_seen = tokens_started.get_future().share();
  auto tokens_seen = usage_started.get_future().share();
  site::UsageQueries queries{
      [&](SecretBuffer) -> Result<contract::UsageSnapshot> {
        usage_started.set_value();
        // Timing out after five seconds turns a one-after-the-other run into a failed result
        // instead of a hang.
        if (usage_seen.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return fail(network);
        return snapshot();
      },
      [&](SecretBuffer) -> Result<contract::TokenUsage> {
        tokens_started.set_value();
        if (tokens_seen.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return fail(network);
        return tokens();
      }};
  auto results = query_usage_parallel(key, queries);
  EXPECT_TRUE(results.usage.has_value());
  EXPECT_TRUE(results.token_usage.has_value());
}

// The usage query sleeps 150 ms before setting its flag. Seeing the flag set on return shows
// query_usage_parallel waits for the usage half, even though the token half answers at once.
TEST(UsageQueryTest, ReturnsOnlyAfterTheSlowUsageRequest) {
  std::atomic<bool> usage_finished{false};
  site::UsageQueries queries{
      [&](SecretBuffer) -> Result<contract::UsageSnapshot> {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        usage_finished = true;
        return snapshot();
      },
      [&](SecretBuffer) -> Result<contract::TokenUsage> { return tokens(); }};
  auto results = query_usage_parallel(key, queries);
  EXPECT_TRUE(usage_finished.load());
  EXPECT_TRUE(results.usage.has_value());
}

// An exception thrown by the usage query becomes core_unavailable in the usage result only, and
// the token half still succeeds.
TEST(UsageQueryTest, FailingUsageThreadBecomesCoreUnavailableInTheFirstHalfOnly) {
  site::UsageQueries queries{[](SecretBuffer) -> Result<contract::UsageSnapshot> { throw std::runtime_error("boom"); },
                             [](SecretBuffer) -> Result<contract::TokenUsage> { return tokens(); }};
  auto results = query_usage_parallel(key, queries);
  ASSERT_FALSE(results.usage.has_value());
  EXPECT_EQ(results.usage.error(),
            make_app_error("LOCAL_CORE_UNAVAILABLE", "本地核心暂时不可用，请重新启动应用。", true));
  EXPECT_TRUE(results.token_usage.has_value());
}

// An exception from the token query escapes query_usage_parallel, but only after the slower usage
// query has finished, as usage_finished shows.
TEST(UsageQueryTest, FailureOnTheAskingThreadLeavesAfterTheWorkerEnded) {
  std::atomic<bool> usage_finished{false};
  site::UsageQueries queries{
      [&](SecretBuffer) -> Result<contract::UsageSnapshot> {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        usage_finished = true;
        return snapshot();
      },
      [](SecretBuffer) -> Result<contract::TokenUsage> { throw std::runtime_error("token log crashed"); }};
  // The cast discards the result; only the thrown exception is checked.
  EXPECT_THROW((void)query_usage_parallel(key, queries), std::runtime_error);
  EXPECT_TRUE(usage_finished.load());
}

}  // namespace
}  // namespace velquor::desktop
