#include "desktop/jobs/usage_query.hpp"

#include <optional>
#include <thread>
#include <utility>

#include "desktop/jobs/job_errors.hpp"

namespace velquor::desktop {

Result<contract::UsageSnapshot> usage_thread_main(std::string_view key, const site::QueryKeyUsage& query) {
  return query(SecretBuffer(key));
}

UsageResults query_usage_parallel(std::string_view key, const site::UsageQueries& queries) {
  std::optional<Result<contract::UsageSnapshot>> usage;
  // Started before either request. A jthread joins on destruction, so when the token-log query
  // throws, the failure leaves only after the worker has ended: the borrowed key outlives it.
  std::jthread worker([&] {
    try {
      usage.emplace(usage_thread_main(key, queries.query_key_usage));
    } catch (...) {
      usage.emplace(fail(local_core_unavailable()));
    }
  });
  Result<contract::TokenUsage> token_usage = queries.query_token_log(SecretBuffer(key));
  worker.join();
  return UsageResults{std::move(*usage), std::move(token_usage)};
}

UsageQueryOutcome profile_usage_query_job(SecretBuffer key, const site::UsageQueries& queries) {
  UsageResults results = query_usage_parallel(key.view(), queries);
  return UsageQueryOutcome{std::move(key), std::move(results)};
}

}  // namespace velquor::desktop
