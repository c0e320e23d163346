#pragma once
// What the file system tells about a file: its type, size, last-write time and what makes it this
// file rather than a replacement at the same path. Read from a path or from an open handle.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/files/fs_error.hpp"

namespace velquor::files {

struct FileTime {
  std::int64_t seconds = 0;      // since 1970-01-01T00:00:00Z
  std::uint32_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

enum class FileType { regular, directory, symlink, other };

// The creation mark of a file. Where the file system reports a creation time, that time is the
// mark; where it reports none (some Linux file systems), device and inode number stand in for it,
// so that a file deleted and created anew still reads as another file.
struct FileCreation {
  std::optional<FileTime> birth_time;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileCreation& other) const {
    if (birth_time && other.birth_time) return *birth_time == *other.birth_time;
    if (birth_time || other.birth_time) return false;
    return device == other.device && inode == other.inode;
  }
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
