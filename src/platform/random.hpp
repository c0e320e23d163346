#pragma once
// The system's cryptographically secure random source, behind an interface so tests can make it
// fail or repeat itself. Every random byte of the application comes from here (OpenSSL's generator,
// seeded by the kernel, on Linux; CNG's system-preferred generator on Windows).

#include <cstddef>

namespace velquor::platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills all `size` bytes, or answers false when the system has no randomness to give.
  virtual bool fill(unsigned char* out, std::size_t size) const = 0;
};

const RandomSource& system_random();

}  // namespace velquor::platform
