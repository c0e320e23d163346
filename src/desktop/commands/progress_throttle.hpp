#pragma once
// How often the download reports progress: once at least `step` bytes have arrived since the last
// message, and when the count reaches the announced length. The count last sent moves only when a
// message goes out, so many small chunks still add up to one message per step.

#include <cstdint>
#include <optional>

namespace velquor::desktop {

inline constexpr std::uint64_t progress_step = 262144;

class ProgressThrottle {
 public:
  explicit ProgressThrottle(std::uint64_t step = progress_step) : step_(step) {}

  // Counts a chunk; the received count when a message is due now.
  std::optional<std::uint64_t> add(std::uint64_t chunk_length, std::optional<std::uint64_t> total) {
    received_ += chunk_length;
    if (received_ - last_sent_ < step_ && !(total && received_ == *total)) return std::nullopt;
    last_sent_ = received_;
    return received_;
  }

 private:
  std::uint64_t step_;
  std::uint64_t received_ = 0;
  std::uint64_t last_sent_ = 0;
};

}  // namespace velquor::desktop
