/*
 * Formats UTC time points as text. whole_seconds splits a time point into calendar date and time
 * of day and hands back the leftover nanoseconds; the formatters differ in how they write that
 * fraction. record_time_of_unix_seconds works out the date itself in 64-bit integers, for values
 * beyond the chrono calendar types.
 */
#include "core/time/rfc3339.hpp"

#include <cstdio>

namespace velquor::time_text {

namespace {

using namespace std::chrono;

// "YYYY-MM-DDTHH:MM:SS" and the nanoseconds within that second.
std::string whole_seconds(TimePoint at, long long& nanos) {
  // floor rounds down instead of toward zero, so a time before 1970 lands on the day it falls in
  // and the time of day stays non-negative.
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{at - day};
  // The subseconds lie in 0..999999999.
  nanos = clock.subseconds().count();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace

std::string read_time(TimePoint at) {
  long long nanos = 0;
  std::string text = whole_seconds(at, nanos);
  // Room for any long long: the compiler cannot see that nanos stays below one second.
  char fraction[24];
  // The fraction is truncated to milliseconds. Example: 42999999 ns prints as .042.
  std::snprintf(fraction, sizeof fraction, ".%03lld", nanos / 1'000'000);
  return text + fraction + "Z";
}

std::string record_time(TimePoint at) {
  long long nanos = 0;
  // The fraction is dropped, not rounded.
  return whole_seconds(at, nanos) + "Z";
}

std::string record_time_of_unix_seconds(std::int64_t seconds) {
  // Days to a civil date in 64-bit arithmetic (H. Hinnant's algorithm), since std::chrono::year
  // stops at 32767.
  const std::int64_t day_count = seconds / 86400;
  const std::int64_t second_of_day = seconds % 86400;
  // Adding 719468 makes day 0 fall on 0000-03-01. February, with its leap day, then ends each
  // shifted year.
  const std::int64_t z = day_count + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  // Example: 0 seconds gives z 719468, era 4, day_of_era 135080, year_of_era 369, day_of_year 306,
  // shifted_month 10, day 1, month 1 and year 1970.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[48];
  // Years of five or more digits get an explicit sign.
  std::snprintf(text, sizeof text, year <= 9999 ? "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ" : "%+05lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(second_of_day / 3600), static_cast<long long>(second_of_day / 60 % 60),
                static_cast<long long>(second_of_day % 60));
  return text;
}

std::string check_time(TimePoint at) {
  long long nanos = 0;
  std::string text = whole_seconds(at, nanos);
  char fraction[24] = "";
  // Picks the fewest of 3, 6 or 9 digits that hold the fraction exactly. Example: 500000000 ns
  // gives .500 and 1500000 ns gives .001500. A zero fraction is left out.
  if (nanos % 1'000'000 == 0 && nanos != 0) {
    std::snprintf(fraction, sizeof fraction, ".%03lld", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0 && nanos != 0) {
    std::snprintf(fraction, sizeof fraction, ".%06lld", nanos / 1'000);
  } else if (nanos != 0) {
    std::snprintf(fraction, sizeof fraction, ".%09lld", nanos);
  }
  // The offset is written as +00:00, not Z.
  return text + fraction + "+00:00";
}

}  // namespace velquor::time_text
