#pragma once
// The two reads of one key's use (usage snapshot and token log) at the same time: the usage
// request on a thread made for the call, the token log on the calling thread. Both halves come
// back together, each a record or an error of its own.

#include <string_view>

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "infrastructure/site/usage_queries.hpp"

namespace velquor::desktop {

struct UsageResults {
  Result<contract::UsageSnapshot> usage;
  Result<contract::TokenUsage> token_usage;
};

// Blocking, for a blocking-pool thread. Returns only after both requests have ended. A failure
// of the usage thread becomes LOCAL_CORE_UNAVAILABLE in the first half; a thread that cannot be
// started, or a failure on the calling thread, leaves as an exception (after the worker ended).
UsageResults query_usage_parallel(std::string_view key, const site::UsageQueries& queries);

// The body of the usage thread: its own copy of the key, consumed by the query.
Result<contract::UsageSnapshot> usage_thread_main(std::string_view key, const site::QueryKeyUsage& query);

struct UsageQueryOutcome {
  SecretBuffer key;  // the key the job received, handed back for the attach step
  UsageResults results;
};

// The job between the two profile jobs of profile_usage; it holds no state lock.
UsageQueryOutcome profile_usage_query_job(SecretBuffer key, const site::UsageQueries& queries);

}  // namespace velquor::desktop
