/*
 * POSIX file access for rollout files. open accepts only regular files, checking the path without
 * following links before the open and checking the descriptor again after it. Reads and writes are
 * positioned and retry on EINTR; sync flushes to disk. stamp captures the size and access and
 * modification times, and restore_times sets the times back. The object owns its descriptor and
 * closes it on destruction; a moved-from object holds -1.
 */
#include "infrastructure/codex_sessions/rollout_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace velquor::codex_sessions {

tl::expected<RolloutFile, RolloutOpenFailure> RolloutFile::open(const std::filesystem::path& path, Access access) {
  // Looked at before opening: opening a device or a FIFO can have effects of its own.
  struct stat entry {};
  // With AT_SYMLINK_NOFOLLOW a symbolic link is seen as a link, so the S_ISREG test refuses it.
  if (::fstatat(AT_FDCWD, path.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    // Only a missing entry or a non-folder path component counts as missing; every other error is
    // a refusal.
    if (errno == ENOENT || errno == ENOTDIR) return tl::unexpected(RolloutOpenFailure::missing);
    return tl::unexpected(RolloutOpenFailure::refused);
  }
  if (!S_ISREG(entry.st_mode)) return tl::unexpected(RolloutOpenFailure::refused);

  // O_NONBLOCK has no effect on a regular file; it keeps a FIFO swapped in meanwhile from
  // blocking the open until the type check below refuses it.
  const int mode = access == Access::read ? O_RDONLY : O_RDWR;
  // O_NOFOLLOW refuses a link swapped in after the check, O_CLOEXEC keeps the descriptor out of
  // child processes, and O_NOCTTY stops a terminal from becoming controlling.
  const int descriptor = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return tl::unexpected(RolloutOpenFailure::refused);
  // The descriptor is wrapped before the second check, so the destructor closes it if that check
  // refuses.
  RolloutFile file(descriptor, path);
  struct stat opened {};
  // The opened object is checked again because the path may have been replaced between fstatat and
  // open.
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) return tl::unexpected(RolloutOpenFailure::refused);
  return file;
}

namespace {

int descriptor_of(std::intptr_t native) { return static_cast<int>(native); }

}  // namespace

// Setting the source to -1 keeps its destructor from closing the descriptor this object now owns.
RolloutFile::RolloutFile(RolloutFile&& other) noexcept
    : native_(std::exchange(other.native_, -1)), path_(std::move(other.path_)) {}

RolloutFile::~RolloutFile() {
  if (native_ >= 0) ::close(descriptor_of(native_));
}

std::optional<std::filesystem::path> RolloutFile::final_path() const {
  // The /proc link names the file behind the descriptor, so a rename since the open is still
  // followed.
  const std::string link = "/proc/self/fd/" + std::to_string(native_);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  // A length equal to the buffer may be truncated, so that case falls back to realpath like a
  // failed readlink.
  if (length > 0 && static_cast<std::size_t>(length) < target.size()) {
    target.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(target);
  }
  // Without /proc, resolve the path itself.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path_.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

std::optional<std::size_t> RolloutFile::read_at(std::uint64_t offset, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(descriptor_of(native_), out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // At end of file the loop stops, returning fewer bytes than asked; the caller must compare the
    // count.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool RolloutFile::write_at(std::uint64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        ::pwrite(descriptor_of(native_), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes is treated as failure, since retrying it could loop forever.
    if (put == 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool RolloutFile::sync() { return ::fsync(descriptor_of(native_)) == 0; }

std::optional<RolloutStamp> RolloutFile::stamp() const {
  struct stat info {};
  if (::fstat(descriptor_of(native_), &info) != 0) return std::nullopt;
  return RolloutStamp{static_cast<std::uint64_t>(info.st_size), info.st_atim.tv_sec, info.st_atim.tv_nsec,
                      info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

bool RolloutFile::restore_times(const RolloutStamp& stamp) {
  // futimens takes access time first and modification time second, at nanosecond precision.
  const struct timespec times[2] = {{stamp.access_seconds, stamp.access_nanoseconds},
                                    {stamp.write_seconds, stamp.write_nanoseconds}};
  return ::futimens(descriptor_of(native_), times) == 0;
}

}  // namespace velquor::codex_sessions
