/*
 * On Windows, maps GetLastError codes to FsErrorKind, builds FsError values from the last error or
 * from a chosen kind, and converts between Path and WTF-8 text.
 */
#include <windows.h>

#include "core/text/wtf8.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/path.hpp"

namespace velquor::files {

// The copies below move wchar_t and char16_t one element at a time, which keeps every UTF-16 unit
// only if the sizes match.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows API's wide characters are UTF-16 code units");

// ERROR_INVALID_NAME and ERROR_BAD_NETPATH count as not_found; any unlisted code becomes other.
FsErrorKind kind_of_native_error(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return FsErrorKind::not_found;
    case ERROR_ACCESS_DENIED:
      return FsErrorKind::permission_denied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FsErrorKind::already_exists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FsErrorKind::in_use;
    default:
      return FsErrorKind::other;
  }
}

FsError last_error(FileOperation operation, const Path& path) {
  // GetLastError is read here, so this has to run before any other Windows call resets it.
  const int code = static_cast<int>(GetLastError());
  return FsError{operation, kind_of_native_error(code), code, path};
}

// Picks one representative code per kind, but the kind stored is the one given: locked gives
// ERROR_LOCK_VIOLATION, which kind_of_native_error would read back as in_use.
FsError make_error(FileOperation operation, FsErrorKind kind, const Path& path) {
  // other keeps ERROR_GEN_FAILURE.
  DWORD code = ERROR_GEN_FAILURE;
  switch (kind) {
    case FsErrorKind::not_found: code = ERROR_FILE_NOT_FOUND; break;
    case FsErrorKind::permission_denied: code = ERROR_ACCESS_DENIED; break;
    case FsErrorKind::already_exists: code = ERROR_FILE_EXISTS; break;
    case FsErrorKind::in_use: code = ERROR_SHARING_VIOLATION; break;
    case FsErrorKind::not_regular: code = ERROR_INVALID_FUNCTION; break;
    case FsErrorKind::not_a_folder: code = ERROR_DIRECTORY; break;
    case FsErrorKind::invalid_path: code = ERROR_INVALID_NAME; break;
    case FsErrorKind::locked: code = ERROR_LOCK_VIOLATION; break;
    case FsErrorKind::unsupported: code = ERROR_NOT_SUPPORTED; break;
    case FsErrorKind::other: break;
  }
  return FsError{operation, kind, static_cast<int>(code), path};
}

// WTF-8 both ways, so a name holding a lone surrogate survives the round trip.
Path path_from_utf8(std::string_view text) {
  const std::u16string wide = text::wtf8_to_utf16(text);
  // Copied one unit at a time into the wide string that Path holds natively.
  return Path(std::wstring(wide.begin(), wide.end()));
}

std::string utf8_of(const Path& path) {
  // On Windows native() is the wide UTF-16 string, so no conversion happens before WTF-8 encoding.
  const std::wstring& wide = path.native();
  return text::utf16_to_wtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace velquor::files
