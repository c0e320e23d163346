#include <windows.h>

#include "core/secret_buffer.hpp"

namespace velquor {

// SecureZeroMemory is defined so that the compiler cannot drop the stores.
void cleanse_bytes(void* data, std::size_t size) {
  if (size != 0) SecureZeroMemory(data, size);
}

}  // namespace velquor
