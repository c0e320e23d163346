#pragma once
// statx behind path_info and ReadHandle::info: one conversion of the kernel's answer.

#include "platform/files/file_info.hpp"

namespace velquor::files {

// statx(dirfd, path, flags); AT_EMPTY_PATH with an empty path reads an open descriptor.
FsResult<FileInfo> statx_info(int dirfd, const char* path, int flags);

}  // namespace velquor::files
