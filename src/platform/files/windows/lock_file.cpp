/*
 * Takes an exclusive whole-file lock that fails at once if held, creating the lock file when it
 * does not exist. The open handle is handed to `FileLock`, whose `release` closes it and so drops
 * the lock.
 */
#include "platform/files/lock_file.hpp"

#include "platform/files/windows/native_handle.hpp"

namespace velquor::files {

// LockFileEx locks belong to the handle, so a second handle conflicts even inside this process.
tl::expected<FileLock, LockFailure> lock_file_exclusive(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return tl::unexpected(LockFailure::cannot_open);
  OVERLAPPED whole{};
  // Offset 0 with length `MAXDWORD`:`MAXDWORD` covers every byte the file could have. Failing
  // immediately reports `held` instead of waiting.
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    CloseHandle(handle);
    return tl::unexpected(LockFailure::held);
  }
  return FileLock(as_native(handle));
}

void FileLock::release() {
  if (native_ != -1) CloseHandle(as_handle(native_));
  // Setting -1 marks the lock released, so a second `release` does nothing.
  native_ = -1;
}

}  // namespace velquor::files
