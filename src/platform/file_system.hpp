#pragma once
// The file-system primitives the lookups and lock files stand on, behind an interface so the
// Windows lookups can run on any build against a tree that maps C:\... paths under a folder.
//
// Paths are operating-system path text (bytes on POSIX, WTF-8 on Windows). Failures carry the
// system's error (std::errc::file_exists, no_such_file_or_directory, ...), which callers turn
// into their own AppError or into a miss.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

namespace velquor::platform {

template <typename T>
using FsResult = tl::expected<T, std::error_code>;
using FsStatus = FsResult<void>;

using FileTime = std::chrono::system_clock::time_point;

enum class FileType { regular, directory, symlink, other };

// What tells one file or folder from another on this machine: the device (volume), the file's
// number on it and, where the system reports it, its birth time in nanoseconds (0 otherwise). A
// folder removed and created again at the same path has another identity: POSIX systems hand the
// freed inode number straight out again, so the birth time tells the two apart there; Windows
// file numbers carry a sequence number of their own.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t birth = 0;

  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileType type = FileType::other;
  // A symbolic link or junction: on Windows a reparse point whose tag is a name surrogate.
  // Set only by link_status, since status follows links.
  bool name_surrogate = false;
  std::uint64_t size = 0;
  std::optional<FileTime> modified;
  FileIdentity identity;
};

// One entry of a listing, as the listing reports it: the entry itself, not followed.
struct DirectoryEntry {
  std::string name;
  FileType type = FileType::other;
  bool name_surrogate = false;
  std::optional<FileTime> modified;
};

// An open file read at explicit offsets.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual FsResult<std::uint64_t> size() = 0;
  // Up to `count` bytes from `offset`; fewer only at the end of the file.
  virtual FsResult<std::string> read_at(std::uint64_t offset, std::size_t count) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Follows symbolic links and junctions.
  virtual FsResult<FileStatus> status(std::string_view path) const = 0;
  // Looks at the path itself.
  virtual FsResult<FileStatus> link_status(std::string_view path) const = 0;

  // The entries of a folder in the order the system lists them, "." and ".." left out; at most
  // `max_entries` of them. An entry whose details cannot be read is an error in its place.
  virtual FsResult<std::vector<FsResult<DirectoryEntry>>> list_directory(std::string_view path,
                                                                         std::size_t max_entries = SIZE_MAX) const = 0;

  // Regular files only (links followed): a FIFO or a device is refused at once, never waited on.
  virtual FsResult<std::unique_ptr<ReadableFile>> open_for_reading(std::string_view path) const = 0;

  // At most `limit` bytes from the start of a regular file, as open_for_reading opens it: ask for
  // one byte more than a cap to tell an oversized file.
  virtual FsResult<std::string> read_at_most(std::string_view path, std::size_t limit) const = 0;

  // One new folder; fails when anything exists at the path.
  virtual FsStatus create_directory(std::string_view path) const = 0;
  // The folder and every missing folder above it; an existing folder is fine, "" is fine.
  virtual FsStatus create_directories(std::string_view path) const = 0;
  // A new file holding `contents`; fails when anything exists at the path. When writing fails
  // the half-written file is removed again.
  virtual FsStatus create_new_file(std::string_view path, std::string_view contents) const = 0;

  virtual FsStatus remove_file(std::string_view path) const = 0;
  // Fails unless the path is an empty folder.
  virtual FsStatus remove_empty_directory(std::string_view path) const = 0;
  // Moves `from` to `to`; fails when anything exists at `to`.
  virtual FsStatus rename_no_replace(std::string_view from, std::string_view to) const = 0;

  // Sets the last-modification time of a file or folder (the access time stays).
  virtual FsStatus set_modified_time(std::string_view path, FileTime time) const = 0;
};

// The operating system's own file system.
const FileSystem& native_file_system();

}  // namespace velquor::platform
