/*
 * Implements the FileSystem interface with POSIX calls and hands out one shared PosixFileSystem
 * through native_file_system. Failures come back as error codes, mostly the errno of the failing
 * call. Status comes from statx, so a file's identity can carry its birth time, while listings
 * stat each entry without following links. Reads go through descriptors owned by Descriptor,
 * opened so that only regular files are accepted, and are done in 64 KiB pread chunks.
 */
#include "platform/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace velquor::platform {

namespace {

// Must be called right after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }
tl::unexpected<std::error_code> fail_errno() { return tl::unexpected(last_error()); }

std::string to_c(std::string_view path) { return std::string(path); }

// Seconds and nanoseconds since the epoch, cast down to FileTime's tick, which truncates any finer
// part.
FileTime to_file_time(const struct timespec& t) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(t.tv_sec) +
                                                                 std::chrono::nanoseconds(t.tv_nsec)));
}

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISLNK(mode)) return FileType::symlink;
  return FileType::other;
}

// The third identity field, which statx_status fills with the birth time, stays 0 here, as stat
// gives none.
FileStatus to_status(const struct stat& st) {
  FileStatus status;
  status.type = type_of(st.st_mode);
  status.name_surrogate = status.type == FileType::symlink;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = to_file_time(st.st_mtim);
  status.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
  return status;
}

// The status of a path with its birth time in the identity, where the file system keeps one.
FsResult<FileStatus> statx_status(std::string_view path, int flags) {
  struct statx st {};
  // AT_STATX_SYNC_AS_STAT asks for stat's usual syncing behaviour; the birth time is requested,
  // but not every file system supplies one.
  if (::statx(AT_FDCWD, to_c(path).c_str(), flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    return fail_errno();
  }
  FileStatus status;
  status.type = type_of(st.stx_mode);
  status.name_surrogate = status.type == FileType::symlink;
  status.size = st.stx_size;
  status.modified = to_file_time(timespec{static_cast<time_t>(st.stx_mtime.tv_sec), st.stx_mtime.tv_nsec});
  // Major and minor are packed into one 64-bit value with major in the high half, an encoding of
  // its own rather than the st_dev value that to_status uses.
  status.identity.device = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  status.identity.file = st.stx_ino;
  if ((st.stx_mask & STATX_BTIME) != 0) {
    // Birth time in nanoseconds since the epoch; it keeps its default when the file system reports
    // none.
    status.identity.birth = static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1'000'000'000 + st.stx_btime.tv_nsec;
  }
  return status;
}

// Owns one descriptor and closes it on destruction unless close already did.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports a failure of the close itself.
  bool close() {
    // The descriptor is marked closed before the close, so the destructor never closes it a second
    // time, even when close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Reads up to count bytes from offset without moving the file position and retries on EINTR; a
// shorter result means end of file came first, and a count of 0 gives an empty string.
FsResult<std::string> read_from(int fd, std::uint64_t offset, std::size_t count) {
  std::string out;
  std::size_t done = 0;
  constexpr std::size_t chunk = 1 << 16;
  while (done < count) {
    const std::size_t want = std::min(chunk, count - done);
    // The buffer grows only by the chunk being read, so a huge count is not allocated up front; a
    // count of 100000 reads 65536 and then 34464.
    out.resize(done + want);
    const ssize_t n = ::pread(fd, out.data() + done, want, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno();
    }
    // End of file: the string is cut back to what was actually read.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

// Opens a file for reading without ever waiting: O_NONBLOCK keeps the open of a FIFO from
// blocking until a writer comes, and anything but a regular file is refused, since the files read
// here are outside files that something else may have put a FIFO or a device in place of.
FsResult<int> open_regular_for_reading(std::string_view path) {
  const int fd = ::open(to_c(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail_errno();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const std::error_code error = last_error();
    ::close(fd);
    return tl::unexpected(error);
  }
  // A FIFO, device or directory opened this far is closed again and refused as invalid_argument.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return tl::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  return fd;
}

class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  // The size comes from the open descriptor, so it belongs to the file that was opened even if the
  // path now names another.
  FsResult<std::uint64_t> size() override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return fail_errno();
    return static_cast<std::uint64_t>(st.st_size);
  }
  FsResult<std::string> read_at(std::uint64_t offset, std::size_t count) override {
    return read_from(fd_.get(), offset, count);
  }

 private:
  Descriptor fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  // Follows symbolic links; link_status below reports the link itself.
  FsResult<FileStatus> status(std::string_view path) const override { return statx_status(path, 0); }

  FsResult<FileStatus> link_status(std::string_view path) const override {
    return statx_status(path, AT_SYMLINK_NOFOLLOW);
  }

  FsResult<std::vector<FsResult<DirectoryEntry>>> list_directory(std::string_view path,
                                                                 std::size_t max_entries) const override {
    DIR* dir = ::opendir(to_c(path).c_str());
    if (dir == nullptr) return fail_errno();
    std::vector<FsResult<DirectoryEntry>> entries;
    int read_error = 0;
    // Stops after max_entries entries, failed ones included; the rest of the folder is not read.
    while (entries.size() < max_entries) {
      // readdir returns null both at the end and on failure; clearing errno first tells the two
      // apart.
      errno = 0;
      const struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        read_error = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // The listing's own details of the entry, without following it.
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry that cannot be stat'ed, one removed meanwhile for instance, is kept as its own
        // error and the listing goes on.
        entries.emplace_back(tl::unexpected(last_error()));
        continue;
      }
      const FileStatus status = to_status(st);
      entries.emplace_back(DirectoryEntry{std::string(name), status.type, status.name_surrogate, status.modified});
    }
    ::closedir(dir);
    // A read error fails the whole listing, and the entries gathered so far are dropped.
    if (read_error != 0) return tl::unexpected(std::error_code(read_error, std::system_category()));
    return entries;
  }

  FsResult<std::unique_ptr<ReadableFile>> open_for_reading(std::string_view path) const override {
    const FsResult<int> fd = open_regular_for_reading(path);
    if (!fd) return tl::unexpected(fd.error());
    return std::make_unique<PosixReadableFile>(*fd);
  }

  FsResult<std::string> read_at_most(std::string_view path, std::size_t limit) const override {
    const FsResult<int> fd = open_regular_for_reading(path);
    if (!fd) return tl::unexpected(fd.error());
    // Takes ownership only to close the descriptor once the read is done.
    Descriptor owned(*fd);
    return read_from(*fd, 0, limit);
  }

  FsStatus create_directory(std::string_view path) const override {
    // Mode 0777, narrowed by the process umask.
    if (::mkdir(to_c(path).c_str(), 0777) != 0) return fail_errno();
    return {};
  }

  FsStatus create_directories(std::string_view path) const override {
    // An empty path counts as already present.
    if (path.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(std::string(path)), error);
    if (error) return tl::unexpected(error);
    return {};
  }

  FsStatus create_new_file(std::string_view path, std::string_view contents) const override {
    const std::string name = to_c(path);
    // O_EXCL makes the open fail with EEXIST when anything, a link included, already has the path;
    // the mode 0644 is narrowed by the umask.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail_errno();
    Descriptor owned(fd);
    std::size_t done = 0;
    while (done < contents.size()) {
      const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as an I/O error so the loop cannot spin; the partly written
      // file is closed and removed.
      if (n <= 0) {
        const std::error_code error = n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
        owned.close();
        ::unlink(name.c_str());
        return tl::unexpected(error);
      }
      done += static_cast<std::size_t>(n);
    }
    // close can report a deferred write error, so its failure also removes the file.
    if (!owned.close()) {
      const std::error_code error = last_error();
      ::unlink(name.c_str());
      return tl::unexpected(error);
    }
    return {};
  }

  FsStatus remove_file(std::string_view path) const override {
    if (::unlink(to_c(path).c_str()) != 0) return fail_errno();
    return {};
  }

  FsStatus remove_empty_directory(std::string_view path) const override {
    if (::rmdir(to_c(path).c_str()) != 0) return fail_errno();
    return {};
  }

  // An atomic rename that fails with EEXIST rather than replace an existing target.
  FsStatus rename_no_replace(std::string_view from, std::string_view to) const override {
    const std::string source = to_c(from);
    const std::string target = to_c(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only EINVAL and ENOSYS, meaning the flag or the call is unsupported, lead to the fallback;
    // any other error is reported.
    if (errno != EINVAL && errno != ENOSYS) return fail_errno();
    // File systems without RENAME_NOREPLACE: a hard link cannot replace either.
    if (::link(source.c_str(), target.c_str()) != 0) return fail_errno();
    ::unlink(source.c_str());
    return {};
  }

  FsStatus set_modified_time(std::string_view path, FileTime time) const override {
    // The time is split into floored whole seconds and a nanosecond part in 0..999999999, which
    // also holds before the epoch: -1.5 s becomes -2 s plus 500000000 ns.
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds.count());
    times[1].tv_nsec = static_cast<long>((since_epoch - seconds).count());
    // Without AT_SYMLINK_NOFOLLOW, a symbolic link at path is followed and its file gets the time.
    if (::utimensat(AT_FDCWD, to_c(path).c_str(), times, 0) != 0) return fail_errno();
    return {};
  }
};

}  // namespace

// One instance for the process, built on first use; function-local statics are initialised
// thread-safely.
const FileSystem& native_file_system() {
  static const PosixFileSystem file_system;
  return file_system;
}

}  // namespace velquor::platform
