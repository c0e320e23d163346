#pragma once
// The two reads of one key's use from the Velquor service. Each builds its own HTTPS client,
// checks the key, makes one request and wipes its copy of the key (the buffer it was given)
// before it returns. Neither touches a state object.

#include <functional>

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "core/secret_buffer.hpp"

namespace velquor::site {

// The usage endpoint: balance and quota of the key.
using QueryKeyUsage = std::function<Result<contract::UsageSnapshot>(SecretBuffer key)>;

// The token-log endpoint: token sums of the key (SITE_RESPONSE_TOO_LARGE past 8 MiB).
using QueryTokenLog = std::function<Result<contract::TokenUsage>(SecretBuffer key)>;

struct UsageQueries {
  QueryKeyUsage query_key_usage;
  QueryTokenLog query_token_log;
};

}  // namespace velquor::site
