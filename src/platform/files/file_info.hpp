#pragma once
// What the file system tells about a file: its type, size, last-write time and what makes it this
// file rather than a replacement at the same path. Read from a path or from an open handle.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/file_system.hpp"
#include "platform/files/fs_error.hpp"

namespace velquor::files {

struct FileTime {
  std::int64_t seconds = 0;      // since 1970-01-01T00:00:00Z
  std::uint32_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

// One notion of a file's type for the whole platform layer.
using FileType = platform::FileType;

// The creation mark of a file: its creation time where the file system reports one, and on POSIX
// its device and inode number. File times tick coarsely (milliseconds), so a file created anew in
// the same tick has the same creation time but never the inode of the file it replaced while
// that one still existed; where no creation time is reported (some Linux file systems), device
// and inode alone tell the files apart. Windows sets device and inode to 0: there the creation
// time is the mark.
struct FileCreation {
  std::optional<FileTime> birth_time;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileCreation&) const = default;
};

struct FileInfo {
  FileType type = FileType::other;
  std::uint64_t size = 0;
  FileTime modified;
  FileCreation created;
};

enum class Links { follow, no_follow };

FsResult<FileInfo> path_info(const std::filesystem::path& path, Links links = Links::follow);

// The path's final name with every link (and on Windows every junction) resolved. The path must
// exist.
FsResult<std::filesystem::path> final_path(const std::filesystem::path& path);

// Tests only: answer as a file system without creation times does, so the fallback to device and
// inode can be exercised on any machine.
void ignore_birth_times_for_testing(bool ignore);

}  // namespace velquor::files
