/*
 * Turns the kernel's statx answer into FileInfo for a path or an open descriptor, maps errno to
 * FsError kinds, and resolves a path to its real location with realpath. path_info and
 * ReadHandle::info both go through statx_info, so both apply the same conversion. The process-wide
 * birth_times_ignored flag, set by ignore_birth_times_for_testing, is read on each statx_info call
 * and makes birth times look unavailable. last_fs_error reads errno, so it has to run directly
 * after the failing call.
 */
#include "platform/files/file_info.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/files/posix/statx_info.hpp"

namespace velquor::files {

namespace {

// Atomic because any thread may call statx_info while a test flips it; when true,
// created.birth_time stays unset even if the kernel supplied one.
std::atomic<bool> birth_times_ignored{false};

FileType type_of(std::uint16_t mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISLNK(mode)) return FileType::symlink;
  return FileType::other;
}

}  // namespace

// ENOTDIR counts as not_found because a path component that is not a folder means the path cannot
// exist; the raw errno is kept next to the kind.
FsError last_fs_error() {
  const int code = errno;
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return {FsErrorKind::not_found, code};
    case EACCES:
    case EPERM:
      return {FsErrorKind::permission_denied, code};
    case EEXIST:
      return {FsErrorKind::already_exists, code};
    default:
      return {FsErrorKind::other, code};
  }
}

void ignore_birth_times_for_testing(bool ignore) { birth_times_ignored = ignore; }

FsResult<FileInfo> statx_info(int dirfd, const char* path, int flags) {
  struct statx st {};
  // STATX_BTIME is only requested; file systems without birth times clear it in stx_mask, which is
  // why the mask is checked before stx_btime is read.
  if (::statx(dirfd, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    return fs_failure(last_fs_error());
  }
  FileInfo info;
  info.type = type_of(st.stx_mode);
  info.size = st.stx_size;
  info.modified = {st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
  if ((st.stx_mask & STATX_BTIME) != 0 && !birth_times_ignored) {
    info.created.birth_time = FileTime{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
  }
  // Major goes in the high 32 bits and minor in the low ones, so major 8, minor 1 gives
  // 0x0000000800000001; together with the inode this identifies the file.
  info.created.device = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  info.created.inode = st.stx_ino;
  return info;
}

FsResult<FileInfo> path_info(const std::filesystem::path& path, Links links) {
  // With 0, statx follows a final symlink; AT_SYMLINK_NOFOLLOW describes the link itself.
  return statx_info(AT_FDCWD, path.c_str(), links == Links::follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

FsResult<std::filesystem::path> final_path(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, so the unique_ptr frees it
  // with std::free on every return path.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fs_failure(last_fs_error());
  return std::filesystem::path(resolved.get());
}

}  // namespace velquor::files
