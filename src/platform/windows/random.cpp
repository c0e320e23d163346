/*
 * Supplies the process-wide random source, which fills buffers from the system-preferred CNG
 * generator.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "platform/random.hpp"

namespace velquor::platform {

namespace {

// CNG's system-preferred generator.
class SystemRandom final : public RandomSource {
 public:
  bool fill(unsigned char* out, std::size_t size) const override {
    while (size > 0) {
      // Each call is capped at 0x7FFFFFFF bytes so the count fits in a ULONG; larger requests are
      // filled chunk by chunk.
      const std::size_t step = std::min<std::size_t>(size, 0x7FFFFFFF);
      if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(step), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        // A failing chunk returns false, and the chunks before it are already written.
        return false;
      }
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
