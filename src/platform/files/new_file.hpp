#pragma once
// A file created new for the atomic write: never an existing one, readable by the owner only
// until it takes the mode of the file it replaces.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/files/fs_error.hpp"

namespace velquor::files {

class NewFile {
 public:
  // Creates the file exclusively for reading and writing (POSIX mode 0600; on Windows with the
  // temporary attribute and read, write and delete sharing). An existing name fails with
  // FsErrorKind::already_exists.
  static FsResult<NewFile> create(const std::filesystem::path& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Closes the file; it stays on disk unless it was renamed or removed.
  ~NewFile();

  const std::filesystem::path& path() const { return path_; }

  FsResult<void> write_all(std::string_view bytes);
  // Flushes the written bytes to the disk.
  FsResult<void> flush();
  // Gives the file the permissions of `target` when that is an existing regular file (POSIX), or
  // the normal attributes (Windows); a missing target leaves the owner-only mode.
  FsResult<void> take_mode_of(const std::filesystem::path& target);
  // Renames the file over `target` while it is still open, replacing an existing target.
  FsResult<void> rename_over(const std::filesystem::path& target);
  // Closes and deletes the file (error paths).
  void remove();

 private:
  NewFile(std::intptr_t native, std::filesystem::path path) : native_(native), path_(std::move(path)) {}
  void close();

  std::intptr_t native_;
  std::filesystem::path path_;
};

}  // namespace velquor::files
