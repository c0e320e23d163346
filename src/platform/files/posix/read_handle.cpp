/*
 * Opens a read-only, non-blocking descriptor, stats that descriptor rather than the path, and
 * reads in pieces, retrying interrupted calls. native_ is -1 after close.
 */
#include "platform/files/read_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/posix/statx_info.hpp"

namespace velquor::files {

FsResult<ReadHandle> ReadHandle::open(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // O_NONBLOCK stays set on the descriptor; for a regular file it changes nothing.
  if (fd < 0) return fs_failure(last_fs_error());
  return ReadHandle(fd);
}

void ReadHandle::close() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
  native_ = -1;
}

// Describes the file actually opened, which may differ from what the path names now.
FsResult<FileInfo> ReadHandle::info() const { return statx_info(static_cast<int>(native_), "", AT_EMPTY_PATH); }

FsResult<std::size_t> ReadHandle::read_some(char* out, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(native_), out, size);
    // Returns after one read; a result smaller than size is not the end of the file unless it is
    // 0.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fs_failure(last_fs_error());
  }
}

}  // namespace velquor::files
