/*
 * Creates a folder and any missing ancestors with mode 0700, and fsyncs a folder so that changes
 * to its entries reach the disk. create_private_folders recurses up to the nearest existing
 * ancestor and then creates folders on the way back down. Folders that already exist keep their
 * modes.
 */
#include "platform/files/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velquor::files {

FsResult<void> create_private_folders(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    // Something that is not a folder sits at this path; errno is set by hand so that last_fs_error
    // classifies it (ENOTDIR maps to not_found).
    errno = ENOTDIR;
    return fs_failure(last_fs_error());
  }
  if (errno != ENOENT) return fs_failure(last_fs_error());
  const std::filesystem::path parent = folder.parent_path();
  // parent_path of "/" is "/" and of a bare relative name is empty, so both stop the recursion.
  if (!parent.empty() && parent != folder) {
    if (auto made = create_private_folders(parent); !made) return made;
  }
  // EEXIST is tolerated because the folder may appear between the stat and the mkdir; the stat
  // below then checks that it is really a folder.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fs_failure(last_fs_error());
  if (::stat(folder.c_str(), &st) != 0) return fs_failure(last_fs_error());
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return fs_failure(last_fs_error());
  }
  return {};
}

bool flush_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

}  // namespace velquor::files
