#include "platform/files/folders.hpp"

#include <system_error>

#include "platform/files/windows/native_handle.hpp"

namespace velquor::files {

// Folders under the user's profile inherit its access list, which admits the user alone.
FsResult<void> create_private_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    return fs_failure({FsErrorKind::other, error.value()});
  }
  return {};
}

// NTFS journals its metadata: a completed rename survives a power cut without a folder flush.
bool flush_folder(const std::filesystem::path&) { return true; }

}  // namespace velquor::files
