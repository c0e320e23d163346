/*
 * Fills a buffer from OpenSSL's generator in pieces, because RAND_bytes takes an int count.
 */
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "core/random_bytes.hpp"

namespace velquor {

bool fill_random_bytes(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    const std::size_t step = std::min<std::size_t>(size, INT_MAX);
    // One failing call fails the whole fill, and the bytes already written stay in the buffer.
    if (RAND_bytes(out, static_cast<int>(step)) != 1) return false;
    out += step;
    size -= step;
  }
  return true;
}

}  // namespace velquor
