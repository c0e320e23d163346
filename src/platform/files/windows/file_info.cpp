/*
 * Maps Win32 error codes to `FsError` kinds, converts `FILETIME` values to Unix seconds and
 * nanoseconds, and reads file metadata through a handle opened for attributes only. `path_info`
 * and `final_path` each open such a handle, query it, and close it before returning. `handle_info`
 * reads the file type, size, write time and creation time from the handle. It leaves out the
 * creation time while the test hook `ignore_birth_times_for_testing` has set the shared flag.
 */
#include "platform/files/file_info.hpp"

#include <atomic>
#include <string>

#include "platform/files/windows/native_handle.hpp"

namespace velquor::files {

namespace {

// Atomic, so the test hook may set the flag while other threads are reading metadata.
std::atomic<bool> birth_times_ignored{false};

// Opens for metadata only, with full sharing, folders included.
HANDLE open_for_metadata(const std::filesystem::path& path, bool follow) {
  // Backup semantics let `CreateFileW` open folders as well as files; without following, the
  // reparse point itself is opened instead of its target.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

// Reads `GetLastError`, so it must run right after the failing call and before any other call such
// as `CloseHandle`. Unlisted codes become `other`, and every kind keeps the raw code.
FsError last_fs_error() {
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return {FsErrorKind::not_found, static_cast<int>(code)};
    case ERROR_ACCESS_DENIED:
      return {FsErrorKind::permission_denied, static_cast<int>(code)};
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return {FsErrorKind::already_exists, static_cast<int>(code)};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return {FsErrorKind::in_use, static_cast<int>(code)};
    default:
      return {FsErrorKind::other, static_cast<int>(code)};
  }
}

void ignore_birth_times_for_testing(bool ignore) { birth_times_ignored = ignore; }

FileTime from_filetime(const FILETIME& time) {
  // Joins the two 32-bit halves into one count of 100 ns ticks.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr std::uint64_t ticks_to_1970 = 116444736000000000ull;
  const std::int64_t since_1970 = static_cast<std::int64_t>(ticks - ticks_to_1970);
  // Floors rather than truncates, so nanoseconds stay in [0, 1e9). For example, a tick count
  // 5,000,000 below the 1970 mark gives seconds 0 and rest -5,000,000, which becomes seconds -1
  // and rest 5,000,000, that is 500,000,000 ns.
  std::int64_t seconds = since_1970 / 10000000;
  std::int64_t rest = since_1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return {seconds, static_cast<std::uint32_t>(rest * 100)};
}

FsResult<FileInfo> handle_info(HANDLE handle) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    return fs_failure(last_fs_error());
  }
  FileInfo info;
  // The link test comes first, so a link to a folder reads as a link and not as a folder. Neither
  // pipes nor devices match any branch, so their type keeps its default.
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    info.type = FileType::symlink;
  } else if (standard.Directory) {
    info.type = FileType::directory;
  } else if (GetFileType(handle) == FILE_TYPE_DISK) {
    info.type = FileType::regular;
  }
  info.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  // Splits the signed 64-bit value back into `FILETIME` halves so that `from_filetime` does the
  // conversion.
  const auto time_of = [](LARGE_INTEGER value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value.QuadPart & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value.QuadPart) >> 32);
    return from_filetime(time);
  };
  info.modified = time_of(basic.LastWriteTime);
  // Windows: the creation time is the file's mark; volume and file index play no part.
  if (!birth_times_ignored) info.created.birth_time = time_of(basic.CreationTime);
  return info;
}

FsResult<FileInfo> path_info(const std::filesystem::path& path, Links links) {
  HANDLE handle = open_for_metadata(path, links == Links::follow);
  if (handle == INVALID_HANDLE_VALUE) return fs_failure(last_fs_error());
  auto info = handle_info(handle);
  // The handle is closed whether or not the query succeeded, and the query's result is passed on
  // unchanged.
  CloseHandle(handle);
  return info;
}

FsResult<std::filesystem::path> final_path(const std::filesystem::path& path) {
  HANDLE handle = open_for_metadata(path, true);
  if (handle == INVALID_HANDLE_VALUE) return fs_failure(last_fs_error());
  // The call returns the length without the terminator when the name fits, or the needed size with
  // it when it does not. For a 300-character name: 260 is too small, so it returns 301, the buffer
  // grows to 302, and the retry returns 300, which fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      // The error is taken before `CloseHandle`, which could overwrite the last error.
      const FsError error = last_fs_error();
      CloseHandle(handle);
      return fs_failure(error);
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  CloseHandle(handle);
  return std::filesystem::path(buffer);
}

}  // namespace velquor::files
