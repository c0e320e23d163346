/*
 * Hands out one shared, process-wide random source whose every fill goes straight to
 * fill_random_bytes, holding no state of its own.
 */
#include "platform/random.hpp"

#include "core/random_bytes.hpp"

namespace velquor::platform {

namespace {

class SystemRandom final : public RandomSource {
 public:
  bool fill(unsigned char* out, std::size_t size) const override { return fill_random_bytes(out, size); }
};

}  // namespace

const RandomSource& system_random() {
  static const SystemRandom random;
  return random;
}

}  // namespace velquor::platform
