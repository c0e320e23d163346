/*
 * Creates a file that must not yet exist, writes it sequentially and flushes it, then moves it
 * over a target name. `remove` closes the handle and deletes whatever name `path_` holds at that
 * moment.
 */
#include "platform/files/new_file.hpp"

#include "platform/files/windows/native_handle.hpp"

namespace velquor::files {

FsResult<NewFile> NewFile::create(const std::filesystem::path& path) {
  // Delete sharing lets the file be renamed over the target while it is still open.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fs_failure(last_fs_error());
  return NewFile(as_native(handle), path);
}

void NewFile::close() {
  if (native_ != -1) CloseHandle(as_handle(native_));
  native_ = -1;
}

FsResult<void> NewFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // One call moves at most 0x40000000 bytes, so it fits a `DWORD`. A 3 GiB write takes three
    // calls.
    const DWORD want = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD put = 0;
    if (!WriteFile(as_handle(native_), bytes.data(), want, &put, nullptr)) return fs_failure(last_fs_error());
    // A short write only advances the view, and the loop then writes the rest.
    bytes.remove_prefix(put);
  }
  return {};
}

FsResult<void> NewFile::flush() {
  if (!FlushFileBuffers(as_handle(native_))) return fs_failure(last_fs_error());
  return {};
}

FsResult<void> NewFile::take_mode_of(const std::filesystem::path&) {
  // The source path is ignored. Only the attributes of this file are reset to normal, which also
  // drops the temporary flag it was created with.
  if (!SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL)) return fs_failure(last_fs_error());
  return {};
}

FsResult<void> NewFile::rename_over(const std::filesystem::path& target) {
  if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return fs_failure(last_fs_error());
  // After the move, `path_` names the target, so a later `remove` deletes the target.
  path_ = target;
  return {};
}

void NewFile::remove() {
  // Closes first, then deletes the name.
  close();
  DeleteFileW(path_.c_str());
}

}  // namespace velquor::files
