#pragma once
// A random source for tests: it hands out the bytes 0, 1, 2, ... (wrapping at 256), so what it
// gave is known, and fails once `budget` bytes are spent, as a system without entropy would.

#include <cstddef>
#include <limits>

#include "platform/random.hpp"

namespace velquor::platform {

class CountingRandom final : public RandomSource {
 public:
  explicit CountingRandom(std::size_t budget = std::numeric_limits<std::size_t>::max()) : budget_(budget) {}

  bool fill(unsigned char* out, std::size_t size) const override {
    if (size > budget_ - given_) return false;
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(given_++);
    return true;
  }

 private:
  std::size_t budget_;
  mutable std::size_t given_ = 0;
};

}  // namespace velquor::platform
