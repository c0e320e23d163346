/*
 * Instantiates BasicSecretBuffer for std::allocator once, here, for the header's extern template
 * declaration.
 */
#include "core/secret_buffer.hpp"

namespace velquor {

template class BasicSecretBuffer<std::allocator<char>>;

}  // namespace velquor
