// Moves and destruction of the handle-owning file types, alike on every platform: -1 marks a
// handle that was moved away or closed (INVALID_HANDLE_VALUE on Windows has the same value).

#include <utility>

#include "platform/files/lock_file.hpp"
#include "platform/files/new_file.hpp"
#include "platform/files/read_handle.hpp"

namespace velquor::files {

ReadHandle::ReadHandle(ReadHandle&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

ReadHandle& ReadHandle::operator=(ReadHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

ReadHandle::~ReadHandle() { close(); }

NewFile::NewFile(NewFile&& other) noexcept
    : native_(std::exchange(other.native_, -1)), path_(std::move(other.path_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

NewFile::~NewFile() { close(); }

FileLock::FileLock(FileLock&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

}  // namespace velquor::files
