/*
 * Supplies the operating system's clocks: wall time cast to nanosecond precision and steady_clock
 * time, held by one static instance built on first call.
 */
#include "platform/clock.hpp"

namespace velquor::platform {

namespace {

class SystemClocks final : public Clock {
 public:
  SystemTime now() const override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  }
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& system_clocks() {
  static const SystemClocks clocks;
  return clocks;
}

}  // namespace velquor::platform
