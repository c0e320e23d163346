/*
 * Opens an existing file for reading with full sharing and reads it from the handle's current
 * position, one capped call at a time. Metadata comes from the shared `handle_info` with the same
 * handle.
 */
#include "platform/files/read_handle.hpp"

#include "platform/files/windows/native_handle.hpp"

namespace velquor::files {

FsResult<ReadHandle> ReadHandle::open(const std::filesystem::path& path) {
  // Full sharing: the read takes no lock, and other programs may go on writing the file.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fs_failure(last_fs_error());
  return ReadHandle(as_native(handle));
}

void ReadHandle::close() {
  if (native_ != -1) CloseHandle(as_handle(native_));
  // -1 marks the handle closed, so closing twice is harmless.
  native_ = -1;
}

FsResult<FileInfo> ReadHandle::info() const { return handle_info(as_handle(native_)); }

FsResult<std::size_t> ReadHandle::read_some(char* out, std::size_t size) {
  // At most 0x40000000 bytes per call. A result of 0 from a successful read means the end of the
  // file.
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(as_handle(native_), out, want, &got, nullptr)) return fs_failure(last_fs_error());
  return static_cast<std::size_t>(got);
}

}  // namespace velquor::files
