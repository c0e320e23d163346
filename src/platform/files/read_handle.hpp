#pragma once
// A file opened for reading only. The open never blocks (a FIFO answers at once and is then
// refused by its type), takes no lock and lets other programs read, write and delete the file.

#include <cstddef>
#include <filesystem>

#include "platform/files/file_info.hpp"
#include "platform/files/fs_error.hpp"

namespace velquor::files {

class ReadHandle {
 public:
  static FsResult<ReadHandle> open(const std::filesystem::path& path);

  ReadHandle(ReadHandle&& other) noexcept;
  ReadHandle& operator=(ReadHandle&& other) noexcept;
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  ~ReadHandle();

  FsResult<FileInfo> info() const;

  // Reads up to `size` bytes into `out`; 0 means the end of the file.
  FsResult<std::size_t> read_some(char* out, std::size_t size);

 private:
  explicit ReadHandle(std::intptr_t native) : native_(native) {}
  void close();

  std::intptr_t native_;  // a descriptor on POSIX, a HANDLE on Windows
};

}  // namespace velquor::files
