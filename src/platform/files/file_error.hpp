#pragma once
// What the operating system said when a file operation failed: the operation, its error number
// (errno, or GetLastError() on Windows) and the path. Platform code never gives it a product
// meaning; the layer that knows the product maps it to its own AppError.

#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "platform/files/path.hpp"

namespace velquor::files {

enum class FileOperation {
  status,
  final_path,
  list,
  open,
  create,  // a new file
  read,
  write,
  flush,
  set_times,
  set_permissions,
  rename,   // without replacing
  replace,  // over an existing target
  remove,
  lock,
  link,  // naming a file made without a name
  create_folder,
  flush_folder,
};

// The few kinds of error that callers tell apart.
enum class FsErrorKind {
  not_found,          // the path or a folder above it is missing
  permission_denied,
  already_exists,
  in_use,             // another program holds the file without sharing it (Windows)
  not_regular,        // opened, but not a regular file (a folder, a FIFO, a device)
  not_a_folder,       // a folder was needed and something else is there
  invalid_path,       // the path cannot name what was asked (no folder above it, say)
  locked,             // another handle holds the lock
  unsupported,        // this system or file system does not offer the operation
  other,
};

struct FsError {
  FileOperation operation = FileOperation::status;
  FsErrorKind kind = FsErrorKind::other;
  int code = 0;
  Path path;
};

template <typename T>
using FsResult = tl::expected<T, FsError>;
using FsStatus = FsResult<void>;

// The kind of a native error number of this system.
FsErrorKind kind_of_native_error(int code);

// The error the last failed system call of this thread left behind (errno, GetLastError()).
FsError last_error(FileOperation operation, const Path& path);

// An error this layer decides itself, with the system's nearest error number.
FsError make_error(FileOperation operation, FsErrorKind kind, const Path& path);

inline tl::unexpected<FsError> failure(FsError error) { return tl::unexpected<FsError>(std::move(error)); }

// "open /x/y: errno 2": for logs and test messages, never shown to the user.
std::string describe(const FsError& error);

}  // namespace velquor::files
