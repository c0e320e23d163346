#pragma once
// The three UTC time texts that results carry.

#include <chrono>
#include <cstdint>
#include <string>

namespace velquor::time_text {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

// "2026-12-15T20:53:13.042Z": always three fraction digits. Used for reads (`readAt`, `fetchedAt`).
std::string read_time(TimePoint at);

// "2026-12-15T20:53:13Z": whole seconds. Used for the times of token-log records.
std::string record_time(TimePoint at);

// The record-time form of a count of seconds since 1970-01-01T00:00:00Z (zero or more), for
// times far past what TimePoint holds; a year past 9999 is written with its sign ("+262142-...").
std::string record_time_of_unix_seconds(std::int64_t seconds);

// "2026-12-15T20:53:13.5+00:00" style: a fraction only when there is one, in 3, 6 or 9 digits
// (the fewest that show it exactly). Used for `checkedAt`.
std::string check_time(TimePoint at);

}  // namespace velquor::time_text
