#pragma once
// Readers of the Velquor service's two replies: the usage envelope into a UsageSnapshot (amounts
// kept as the exact integer texts the service sent) and the token log into a TokenUsage (exact
// 128-bit sums). Pure apart from the read time they stamp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "core/time/rfc3339.hpp"
#include "platform/clock.hpp"

namespace velquor::site {

inline constexpr std::size_t usage_body_limit = 65536;
inline constexpr std::size_t token_log_body_limit = 8388608;
inline constexpr std::size_t token_log_record_limit = 1000;
// The last second of the year 262142, the latest time the record-time form can show.
inline constexpr std::int64_t latest_log_time = 8210266876799;

// The text unchanged when it is an optional "-" and decimal digits without a leading zero
// ("0" and "-0" pass); SITE_RESPONSE_INVALID otherwise.
Result<std::string> parse_integer_text(std::string_view text);

Result<contract::UsageSnapshot> parse_usage_response(std::string_view body,
                                                     time_text::TimePoint fetched_at = platform::system_clocks().now());

Result<contract::TokenUsage> parse_token_log(std::string_view body,
                                             time_text::TimePoint fetched_at = platform::system_clocks().now());

// Seconds since 1970 as "1970-01-01T00:00:00Z"; TOKEN_USAGE_INVALID outside 0..latest_log_time.
Result<std::string> format_log_time(std::int64_t seconds);

}  // namespace velquor::site
