#include "core/time/rfc3339.hpp"

#include <cstdio>

namespace velquor::time_text {

namespace {

using namespace std::chrono;

// "YYYY-MM-DDTHH:MM:SS" and the nanoseconds within that second.
std::string whole_seconds(TimePoint at, long long& nanos) {
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{at - day};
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
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03lld", nanos / 1'000'000);
  return text + fraction + "Z";
}

std::string record_time(TimePoint at) {
  long long nanos = 0;
  return whole_seconds(at, nanos) + "Z";
}

std::string check_time(TimePoint at) {
  long long nanos = 0;
  std::string text = whole_seconds(at, nanos);
  char fraction[16] = "";
  if (nanos % 1'000'000 == 0 && nanos != 0) {
    std::snprintf(fraction, sizeof fraction, ".%03lld", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0 && nanos != 0) {
    std::snprintf(fraction, sizeof fraction, ".%06lld", nanos / 1'000);
  } else if (nanos != 0) {
    std::snprintf(fraction, sizeof fraction, ".%09lld", nanos);
  }
  return text + fraction + "+00:00";
}

TimePoint now() { return time_point_cast<nanoseconds>(system_clock::now()); }

}  // namespace velquor::time_text
