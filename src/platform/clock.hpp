#pragma once
// The system's clocks, behind an interface so tests can set and advance time: wall-clock time for
// what is shown, stored or compared with file times, monotonic time for intervals.

#include <chrono>

namespace velquor::platform {

// Wall-clock time in nanoseconds since 1970-01-01T00:00:00Z.
using SystemTime = std::chrono::sys_time<std::chrono::nanoseconds>;
using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SystemTime now() const = 0;
  virtual SteadyTime steady_now() const = 0;
};

// The operating system's clocks.
const Clock& system_clocks();

// A clock for tests: stands where it is set and moves only when advanced (both times together).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(SystemTime start = SystemTime{}) : system_(start) {}

  SystemTime now() const override { return system_; }
  SteadyTime steady_now() const override { return steady_; }

  void advance(std::chrono::nanoseconds by) {
    system_ += by;
    steady_ += by;
  }

 private:
  SystemTime system_;
  SteadyTime steady_{};
};

}  // namespace velquor::platform
