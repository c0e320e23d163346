#pragma once
// The operating system's file errors, sorted into the few kinds that callers tell apart. Each
// caller turns them into its own AppError; the native code is kept for diagnostics only.

#include <tl/expected.hpp>

namespace velquor::files {

enum class FsErrorKind {
  not_found,
  permission_denied,
  already_exists,
  in_use,  // another program holds the file without sharing it (Windows)
  other,
};

struct FsError {
  FsErrorKind kind = FsErrorKind::other;
  int native = 0;  // errno, or GetLastError() on Windows
};

template <typename T>
using FsResult = tl::expected<T, FsError>;

// The error that the last failed system call of this thread left behind.
FsError last_fs_error();

inline tl::unexpected<FsError> fs_failure(FsError error) { return tl::unexpected<FsError>(error); }

}  // namespace velquor::files
