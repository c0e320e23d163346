#pragma once
// Bytes from the operating system's cryptographically secure generator (OpenSSL's, seeded by the
// kernel, on Linux; CNG's system-preferred generator on Windows).

#include <cstddef>

namespace velquor {

// Fills all `size` bytes, or answers false when the system has no randomness to give.
[[nodiscard]] bool fill_random_bytes(void* data, std::size_t size);

}  // namespace velquor
