/*
 * A file made exclusively with mode 0600 that is written, fsynced, given the mode of the file it
 * will replace and then renamed over that file; remove closes and unlinks it. native_ holds the
 * descriptor, and close sets it to -1 so that a second close does nothing. path_ follows the file
 * through rename_over.
 */
#include "platform/files/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velquor::files {

FsResult<NewFile> NewFile::create(const std::filesystem::path& path) {
  // O_EXCL fails on any existing name and O_NOFOLLOW refuses a final link, so only a new file is
  // written.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fs_failure(last_fs_error());
  return NewFile(fd, path);
}

void NewFile::close() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
  native_ = -1;
}

FsResult<void> NewFile::write_all(std::string_view bytes) {
  const int fd = static_cast<int>(native_);
  while (!bytes.empty()) {
    // write may write fewer bytes than asked, so remove_prefix drops what was written and the loop
    // sends the rest.
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return fs_failure(last_fs_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

FsResult<void> NewFile::flush() {
  if (::fsync(static_cast<int>(native_)) != 0) return fs_failure(last_fs_error());
  return {};
}

FsResult<void> NewFile::take_mode_of(const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    // A missing target leaves the file at 0600.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fs_failure(last_fs_error());
  }
  // A non-regular target leaves the mode unchanged.
  if (!S_ISREG(st.st_mode)) return {};
  if (::fchmod(static_cast<int>(native_), st.st_mode & 07777) != 0) return fs_failure(last_fs_error());
  return {};
}

FsResult<void> NewFile::rename_over(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return fs_failure(last_fs_error());
  // From here on, remove() would unlink the file under the target's name.
  path_ = target;
  return {};
}

void NewFile::remove() {
  // Closed first so that the descriptor does not outlive the unlink; the unlink's result is not
  // reported.
  close();
  ::unlink(path_.c_str());
}

}  // namespace velquor::files
