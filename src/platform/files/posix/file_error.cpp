/*
 * POSIX error handling: it sorts errno values into error kinds, gives the layer's own errors the
 * nearest errno, and converts paths. On this system a path's native form is its byte string, so
 * the UTF-8 conversions copy the bytes unchanged.
 */
#include <cerrno>

#include "platform/files/file_error.hpp"
#include "platform/files/path.hpp"

namespace velquor::files {

FsErrorKind kind_of_native_error(int code) {
  switch (code) {
    case ENOENT:
    // ENOTDIR counts as not_found, so a file standing where a folder above the path should be
    // reads as a missing path.
    case ENOTDIR:
      return FsErrorKind::not_found;
    case EACCES:
    case EPERM:
      return FsErrorKind::permission_denied;
    case EEXIST:
      return FsErrorKind::already_exists;
    case EOPNOTSUPP:
    case ENOSYS:
      return FsErrorKind::unsupported;
    default:
      return FsErrorKind::other;
  }
}

FsError last_error(FileOperation operation, const Path& path) {
  // errno is read before anything else runs, because building the path copy may allocate and
  // change it.
  const int code = errno;
  return FsError{operation, kind_of_native_error(code), code, path};
}

FsError make_error(FileOperation operation, FsErrorKind kind, const Path& path) {
  // Kind other keeps EIO. not_regular and invalid_path both map to EINVAL, so only the stored kind
  // tells them apart.
  int code = EIO;
  switch (kind) {
    case FsErrorKind::not_found: code = ENOENT; break;
    case FsErrorKind::permission_denied: code = EACCES; break;
    case FsErrorKind::already_exists: code = EEXIST; break;
    case FsErrorKind::in_use: code = EBUSY; break;
    case FsErrorKind::not_regular: code = EINVAL; break;
    case FsErrorKind::not_a_folder: code = ENOTDIR; break;
    case FsErrorKind::invalid_path: code = EINVAL; break;
    case FsErrorKind::locked: code = EWOULDBLOCK; break;
    case FsErrorKind::unsupported: code = EOPNOTSUPP; break;
    case FsErrorKind::other: break;
  }
  return FsError{operation, kind, code, path};
}

Path path_from_utf8(std::string_view text) { return Path(std::string(text)); }

std::string utf8_of(const Path& path) { return path.native(); }

}  // namespace velquor::files
