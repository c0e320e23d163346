#include "platform/files/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velquor::files {

// flock locks belong to the open file description, so a second open() of the same file conflicts
// even inside this process; O_CLOEXEC keeps launched tools from inheriting the lock.
tl::expected<FileLock, LockFailure> lock_file_exclusive(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return tl::unexpected(LockFailure::cannot_open);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return tl::unexpected(LockFailure::held);
  }
  return FileLock(fd);
}

void FileLock::release() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
  native_ = -1;
}

}  // namespace velquor::files
