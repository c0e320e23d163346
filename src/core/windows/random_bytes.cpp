/*
 * Fills a buffer from the system's preferred CNG generator in pieces of at most 0x7FFFFFFF bytes.
 * A failing piece returns false, and zero bytes return true at once.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "core/random_bytes.hpp"

namespace velquor {

bool fill_random_bytes(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    const std::size_t step = std::min<std::size_t>(size, 0x7FFFFFFF);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(step), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    out += step;
    size -= step;
  }
  return true;
}

}  // namespace velquor
