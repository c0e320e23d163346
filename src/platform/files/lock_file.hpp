#pragma once
// An exclusive lock over a whole file, taken without waiting. Two handles conflict even inside one
// process, so the lock is not re-entrant. Closing the handle (destroying the guard) releases it.

#include <cstdint>
#include <filesystem>

#include <tl/expected.hpp>

namespace velquor::files {

enum class LockFailure {
  cannot_open,  // the lock file could not be opened or created
  held,         // another handle holds the lock, or locking failed
};

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  friend tl::expected<FileLock, LockFailure> lock_file_exclusive(const std::filesystem::path& path);
  explicit FileLock(std::intptr_t native) : native_(native) {}
  void release();

  std::intptr_t native_;
};

// Opens (creating when missing, never truncating) and locks the file.
tl::expected<FileLock, LockFailure> lock_file_exclusive(const std::filesystem::path& path);

}  // namespace velquor::files
