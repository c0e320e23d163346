#pragma once
// The atomic whole-file write of configuration and store files, with the product's errors: the
// file layer's write_atomic (temporary sibling, flush, replace, folder flush) whose failures are
// told to the user as WRITE_PATH or WRITE_FAILED.

#include <string_view>

#include "core/result.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::config_writer {

// Errors (all retryable): WRITE_PATH "配置路径无效。" when the target has no parent folder;
// WRITE_FAILED for the folder, the temporary file, the write and the replace. After a failure the
// target is unchanged and no temporary file is left.
Status write_atomic(const files::Path& target, std::string_view bytes,
                    const files::FileSystem& fs = files::native_file_system());

// The WRITE_PATH or WRITE_FAILED error for a failed step of the file layer's write_atomic.
AppError write_error(const files::FsError& error);

}  // namespace velquor::config_writer
