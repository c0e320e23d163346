#include "infrastructure/codex_sessions/rollout_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velquor::codex_sessions {

std::optional<RolloutFile> RolloutFile::open(const std::filesystem::path& path, Access access) {
  const int mode = access == Access::read ? O_RDONLY : O_RDWR;
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is refused below.
  const int descriptor = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  RolloutFile file(descriptor);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  return file;
}

RolloutFile::RolloutFile(RolloutFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

RolloutFile::~RolloutFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::size_t> RolloutFile::read_at(std::uint64_t offset, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(descriptor_, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool RolloutFile::write_at(std::uint64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool RolloutFile::sync() { return ::fsync(descriptor_) == 0; }

std::optional<RolloutStamp> RolloutFile::stamp() const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return std::nullopt;
  return RolloutStamp{static_cast<std::uint64_t>(info.st_size), info.st_atim.tv_sec, info.st_atim.tv_nsec,
                      info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

bool RolloutFile::restore_times(const RolloutStamp& stamp) {
  const struct timespec times[2] = {{stamp.access_seconds, stamp.access_nanoseconds},
                                    {stamp.write_seconds, stamp.write_nanoseconds}};
  return ::futimens(descriptor_, times) == 0;
}

}  // namespace velquor::codex_sessions
