#pragma once
// Size-capped read of a whole file for the private store: refused by its metadata first, and never
// more than one byte past the limit is read, so a file that grows meanwhile cannot make it read
// more. The bytes come back in a buffer that wipes itself.

#include <cstdint>

#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::profile_store {

inline constexpr std::uint64_t store_file_limit = 64ull * 1024 * 1024;

// Errors (all retryable): PROFILE_STORE "无法读取配置文件。" when the metadata, the open or the read
// fails; BACKUP_INVALID "配置文件类型或大小无效。" for anything but a regular file (links followed)
// or a size above the limit; BACKUP_INVALID "配置文件过大。" when more than the limit arrives.
Result<SecretBuffer> read_bounded(const files::Path& path, std::uint64_t limit = store_file_limit,
                                  const files::FileSystem& fs = files::native_file_system());

}  // namespace velquor::profile_store
