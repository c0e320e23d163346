// The POSIX file system: statx for metadata and birth times, descriptors opened with O_CLOEXEC
// (launched tools inherit nothing), positioned reads and writes.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/files/file_system.hpp"

namespace velquor::files {

namespace {

// FIFOs, sockets and devices all become other.
FileType type_of(unsigned mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISLNK(mode)) return FileType::symlink;
  return FileType::other;
}

FileTime time_of(const struct statx_timestamp& t) {
  return FileTime{t.tv_sec, t.tv_nsec};
}

// statx(dirfd, path, flags); AT_EMPTY_PATH with an empty path reads an open descriptor.
FsResult<FileInfo> statx_info(int dirfd, const char* name, int flags, FileOperation operation, const Path& path) {
  struct statx st {};
  if (::statx(dirfd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    return failure(last_error(operation, path));
  }
  FileInfo info;
  info.type = type_of(st.stx_mode);
  // Here only a symbolic link counts as a name surrogate.
  info.name_surrogate = info.type == FileType::symlink;
  info.size = st.stx_size;
  info.modified = time_of(st.stx_mtime);
  info.accessed = time_of(st.stx_atime);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  info.permissions = st.stx_mode & 07777;
  // Compared with the effective uid, which is the one the kernel uses for access checks.
  info.owned_by_caller = st.stx_uid == ::geteuid();
  info.identity.device = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  info.identity.file = st.stx_ino;
  // Without kernel support, identity.birth stays at its default.
  if ((st.stx_mask & STATX_BTIME) != 0) info.identity.birth = time_of(st.stx_btime);
  return info;
}

timespec timespec_of(FileTime time) {
  timespec out{};
  out.tv_sec = static_cast<time_t>(time.seconds);
  out.tv_nsec = static_cast<long>(time.nanoseconds);
  return out;
}

FsResult<Path> resolved(const Path& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return failure(last_error(FileOperation::final_path, path));
  return Path(real.get());
}

class PosixFile final : public File {
 public:
  // Takes ownership of fd; the destructor closes it, and copying is deleted so that only one
  // object ever closes it.
  PosixFile(int fd, Path path) : fd_(fd), path_(std::move(path)) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  const Path& path() const override { return path_; }

  // AT_EMPTY_PATH with "" stats the descriptor itself, so the answer describes the opened file
  // even after path_ is renamed or replaced; errors still carry path_.
  FsResult<FileInfo> info() const override { return statx_info(fd_, "", AT_EMPTY_PATH, FileOperation::status, path_); }

  // The /proc link names the file the descriptor refers to now.
  FsResult<Path> final_path() const override {
    const std::string link = "/proc/self/fd/" + std::to_string(fd_);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // A length equal to the buffer size may mean a truncated target, so that case falls back like
    // a failed readlink.
    if (length > 0 && static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return Path(target);
    }
    // Without /proc, resolve the path itself.
    return resolved(path_);
  }

  // pread leaves the file offset alone, so calls at different offsets do not disturb each other; a
  // short result means the end of the file, e.g. a 10-byte file read at offset 4 with size 10
  // returns 6.
  FsResult<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      // The offset is advanced by done, so each retry after a partial read continues where the
      // last one stopped.
      const ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return failure(last_error(FileOperation::read, path_));
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  // Loops until every byte is written; EINTR retries, and a zero-byte write counts as failure
  // because it makes no progress.
  FsStatus write_at(std::uint64_t offset, std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return failure(last_error(FileOperation::write, path_));
      }
      // No errno goes with this case, so make_error builds the error from a kind.
      if (put == 0) return failure(make_error(FileOperation::write, FsErrorKind::other, path_));
      done += static_cast<std::size_t>(put);
    }
    return {};
  }

  FsStatus flush() override {
    if (::fsync(fd_) != 0) return failure(last_error(FileOperation::flush, path_));
    return {};
  }

  FsStatus set_times(FileTime accessed, FileTime modified) override {
    // Index 0 is the access time and index 1 the modification time, the order futimens expects.
    const struct timespec times[2] = {timespec_of(accessed), timespec_of(modified)};
    if (::futimens(fd_, times) != 0) return failure(last_error(FileOperation::set_times, path_));
    return {};
  }

  // Copies only the owner bits of the replaced file, e.g. 0644 gives 0600; nothing changes when
  // there was no replaced file or it was not a regular file.
  FsStatus take_permissions_of(const FileInfo* replaced) override {
    if (replaced == nullptr || replaced->type != FileType::regular) return {};
    return set_mode(replaced->permissions & 0700);
  }

  FsStatus share_like(const FileInfo* replaced) override {
    if (replaced == nullptr || replaced->type != FileType::regular) return {};
    // Only a replaced file with bits outside 0700 (group, other or special bits) is copied in
    // full, e.g. 0644 is applied and 0600 is skipped.
    if ((replaced->permissions & ~0700u) == 0) return {};
    return set_mode(replaced->permissions);
  }

  FsStatus link_as(const Path& path) override {
    // The descriptor's entry under /proc names the unnamed file for linkat; without /proc,
    // AT_EMPTY_PATH links the descriptor itself where the process may do so.
    const std::string own = "/proc/self/fd/" + std::to_string(fd_);
    // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file, so even an O_TMPFILE
    // file with no name gets one.
    if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      // The second attempt runs only when the /proc entry was not found and /proc/self/fd is
      // missing; any other failure is reported as is.
      if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return failure(last_error(FileOperation::link, path));
      if (::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) != 0) {
        FsError error = last_error(FileOperation::link, path);
        // These answers are reported as unsupported so that callers can tell an unavailable way of
        // linking apart from a real failure.
        if (errno == EPERM || errno == ENOENT || errno == EINVAL) error.kind = FsErrorKind::unsupported;
        return failure(std::move(error));
      }
    }
    // Later errors and the final_path fallback use the new name from here on.
    path_ = path;
    return {};
  }

  // fchmod on the descriptor changes the opened file itself, whatever now sits at path_.
  FsStatus set_mode(std::uint32_t mode) {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return failure(last_error(FileOperation::set_permissions, path_));
    return {};
  }

  FsStatus close() override {
    const int fd = fd_;
    // Cleared before closing so that the destructor never closes the same number again, even when
    // close fails.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return failure(last_error(FileOperation::write, path_));
    return {};
  }

 private:
  int fd_;
  Path path_;
};

// Both modes are reduced by the process umask when open or mkdir applies them.
mode_t file_mode(Visibility visibility) { return visibility == Visibility::owner_only ? 0600 : 0644; }
mode_t folder_mode(Visibility visibility) { return visibility == Visibility::owner_only ? 0700 : 0777; }

class PosixFileSystem final : public FileSystem {
 public:
  FsResult<FileInfo> status(const Path& path, Links links) const override {
    return statx_info(AT_FDCWD, path.c_str(), links == Links::follow ? 0 : AT_SYMLINK_NOFOLLOW, FileOperation::status,
                      path);
  }

  FsResult<Path> final_path(const Path& path) const override { return resolved(path); }

  // Returns at most max_entries entries, leaving out "." and ".."; an entry that cannot be stat'ed
  // becomes an error element and the listing goes on.
  FsResult<std::vector<FsResult<DirectoryEntry>>> list_directory(const Path& path,
                                                                 std::size_t max_entries) const override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return failure(last_error(FileOperation::list, path));
    std::vector<FsResult<DirectoryEntry>> entries;
    int read_error = 0;
    while (entries.size() < max_entries) {
      // Cleared before each readdir because a null result means both end of directory and error;
      // only errno tells them apart.
      errno = 0;
      const struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        read_error = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // The listing's own details of the entry, without following it.
      auto info = statx_info(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW, FileOperation::list, path / name);
      if (!info) {
        entries.emplace_back(failure(info.error()));
        continue;
      }
      entries.emplace_back(DirectoryEntry{std::string(name), info->type, info->name_surrogate, info->modified});
    }
    ::closedir(dir);
    // closedir may change errno, so the saved readdir error is put back before last_error reads
    // it.
    if (read_error != 0) {
      errno = read_error;
      return failure(last_error(FileOperation::list, path));
    }
    return entries;
  }

  FsResult<std::unique_ptr<File>> open(const Path& path, Access access, Links links) const override {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes nothing for a
    // regular file, and anything else is refused below.
    int flags = (access == Access::read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    if (links == Links::no_follow) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return failure(last_error(FileOperation::open, path));
    // Wrapped at once so that the descriptor is closed on every early return below.
    auto file = std::make_unique<PosixFile>(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failure(last_error(FileOperation::open, path));
    // Directories, FIFOs and devices are refused with not_regular.
    if (!S_ISREG(st.st_mode)) return failure(make_error(FileOperation::open, FsErrorKind::not_regular, path));
    return std::unique_ptr<File>(std::move(file));
  }

  FsResult<std::unique_ptr<File>> create_new(const Path& path, Visibility visibility) const override {
    // O_CREAT | O_EXCL fails with EEXIST if any entry, even a dangling link, has the name, so an
    // existing file is never reused.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, file_mode(visibility));
    if (fd < 0) return failure(last_error(FileOperation::create, path));
    return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, path));
  }

  FsResult<std::unique_ptr<File>> create_unnamed(const Path& folder, Visibility visibility) const override {
    // O_TMPFILE makes a file with no name in folder; until link_as names it, the PosixFile's path
    // is the folder.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, file_mode(visibility));
    if (fd >= 0) return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, folder));
    FsError error = last_error(FileOperation::create, folder);
    // A file system without O_TMPFILE answers EOPNOTSUPP; a kernel without it takes the flag for
    // O_DIRECTORY and answers EISDIR.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS) {
      error.kind = FsErrorKind::unsupported;
    }
    return failure(std::move(error));
  }

  FsResult<std::unique_ptr<File>> lock_exclusive(const Path& path) const override {
    // flock locks belong to the open file description, so a second open() of the same file
    // conflicts even inside this process.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return failure(last_error(FileOperation::open, path));
    auto file = std::make_unique<PosixFile>(fd, path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Read before last_error so errno is still flock's; EWOULDBLOCK means another open
      // description holds the lock, and the descriptor is closed when file goes out of scope.
      const bool held = errno == EWOULDBLOCK;
      FsError error = last_error(FileOperation::lock, path);
      if (held) error.kind = FsErrorKind::locked;
      return failure(std::move(error));
    }
    return std::unique_ptr<File>(std::move(file));
  }

  FsStatus create_directory(const Path& path, Visibility visibility) const override {
    // mkdir creates one level only and fails with EEXIST on an existing name.
    if (::mkdir(path.c_str(), folder_mode(visibility)) != 0) return failure(last_error(FileOperation::create_folder, path));
    return {};
  }

  FsStatus remove_file(const Path& path) const override {
    if (::unlink(path.c_str()) != 0) return failure(last_error(FileOperation::remove, path));
    return {};
  }

  FsStatus remove_empty_directory(const Path& path) const override {
    if (::rmdir(path.c_str()) != 0) return failure(last_error(FileOperation::remove, path));
    return {};
  }

  FsStatus rename_no_replace(const Path& from, const Path& to) const override {
    // RENAME_NOREPLACE fails with EEXIST when to exists; EINVAL or ENOSYS means the flag is not
    // supported, which leads to the link fallback.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return failure(last_error(FileOperation::rename, from));
    // File systems without RENAME_NOREPLACE: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) return failure(last_error(FileOperation::rename, from));
    ::unlink(from.c_str());
    return {};
  }

  FsStatus replace(const Path& from, const Path& to) const override {
    // rename atomically replaces an existing to; the error is reported against to.
    if (::rename(from.c_str(), to.c_str()) != 0) return failure(last_error(FileOperation::replace, to));
    return {};
  }

  FsStatus flush_folder(const Path& path) const override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(last_error(FileOperation::flush_folder, path));
    const bool flushed = ::fsync(fd) == 0;
    // Taken before close so that the reported errno is fsync's; used only when the flush failed.
    FsError error = last_error(FileOperation::flush_folder, path);
    ::close(fd);
    if (!flushed) return failure(std::move(error));
    return {};
  }

  FsStatus set_modified_time(const Path& path, FileTime time) const override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time unchanged; flags 0 follows a final symbolic link.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = timespec_of(time);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return failure(last_error(FileOperation::set_times, path));
    return {};
  }
};

}  // namespace

const FileSystem& native_file_system() {
  // A function-local static is built once, on first use, with thread-safe initialization, and
  // every call returns the same object.
  static const PosixFileSystem file_system;
  return file_system;
}

}  // namespace velquor::files
