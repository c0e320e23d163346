#pragma once
// What the file system tells about a file: type, size, times and what makes it this file rather
// than a replacement at the same path.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace velquor::files {

// A file time, exact to the nanosecond (Windows keeps 100 ns steps).
struct FileTime {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  std::uint32_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

FileTime file_time_of(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point system_time_of(FileTime time);

enum class FileType { regular, directory, symlink, other };

// What tells one file from another on this machine: the device (volume), the file's number on it
// and its birth time where the system keeps one. A file removed and created again at the same path
// has another identity: POSIX systems hand a freed inode number straight out again, which the
// birth time tells apart; where no birth time exists, device and inode still tell a replacement
// from the file it replaced while that one existed. Windows file numbers carry a sequence number
// of their own, and the creation time there can be inherited by a new file of the same name
// (tunnelling), so the number matters there too.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::optional<FileTime> birth;
  bool operator==(const FileIdentity&) const = default;
};

struct FileInfo {
  FileType type = FileType::other;
  // A symbolic link or junction: on Windows a reparse point whose tag is a name surrogate. Only a
  // look that does not follow links sees one.
  bool name_surrogate = false;
  std::uint64_t size = 0;
  FileTime modified;
  FileTime accessed;
  FileIdentity identity;
  // POSIX permission bits (07777); 0 on Windows.
  std::uint32_t permissions = 0;
  // The file belongs to the user this process runs as: its owner's uid is ours (POSIX), its owner
  // SID the user's or the token's default owner (Windows; set by status only).
  bool owned_by_caller = false;
};

// One entry of a listing, as the listing reports it: the entry itself, not followed.
struct DirectoryEntry {
  std::string name;  // UTF-8 (WTF-8 on Windows)
  FileType type = FileType::other;
  bool name_surrogate = false;
  std::optional<FileTime> modified;
};

}  // namespace velquor::files
