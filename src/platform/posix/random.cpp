/*
 * Supplies the process-wide random source, backed by OpenSSL's RAND_bytes.
 */
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "platform/random.hpp"

namespace velquor::platform {

namespace {

// OpenSSL's generator, seeded by the kernel.
class SystemRandom final : public RandomSource {
 public:
  bool fill(unsigned char* out, std::size_t size) const override {
    while (size > 0) {
      // RAND_bytes takes an int count, so larger requests go in slices of at most INT_MAX bytes.
      // Any failed slice fails the whole fill, and the bytes of earlier slices are already
      // written.
      const std::size_t step = std::min<std::size_t>(size, INT_MAX);
      if (RAND_bytes(out, static_cast<int>(step)) != 1) return false;
      out += step;
      size -= step;
    }
    return true;
  }
};

}  // namespace

const RandomSource& system_random() {
  static const SystemRandom random;
  return random;
}

}  // namespace velquor::platform
