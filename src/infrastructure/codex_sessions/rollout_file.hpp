#pragma once
// A Codex rollout file opened for reading or for rewriting its first bytes in place. Codex may
// hold the same file open and append to it meanwhile, so nothing is locked, created or truncated.
// Only a regular file is opened: a final symbolic link, a folder or a device is refused before
// any open, and the type is checked again on the opened file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/files/file_system.hpp"

namespace velquor::codex_sessions {

// The size and the two times that a rewrite in place puts back.
struct RolloutStamp {
  std::uint64_t size = 0;
  std::int64_t access_seconds = 0;
  std::int64_t access_nanoseconds = 0;
  std::int64_t write_seconds = 0;
  std::int64_t write_nanoseconds = 0;
};

enum class RolloutOpenFailure {
  missing,      // nothing at the path (or a path component is not a folder)
  not_regular,  // a link or anything but a regular file, seen before the open
  refused,      // the entry could not be looked at, or the open failed (a link swapped in among them)
};

class RolloutFile {
 public:
  enum class Access { read, read_write };

  static tl::expected<RolloutFile, RolloutOpenFailure> open(const std::filesystem::path& path, Access access,
                                                            const files::FileSystem& fs = files::native_file_system());

  const std::filesystem::path& path() const { return file_->path(); }

  // Where the opened file really is, every link resolved; checked on the open file itself, so a
  // path changed after the open cannot mislead it.
  std::optional<std::filesystem::path> final_path() const;

  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  std::optional<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t size);
  bool write_at(std::uint64_t offset, std::string_view bytes);
  // Flushes written bytes to stable storage; several writes may share one flush.
  bool sync();
  std::optional<RolloutStamp> stamp() const;
  // Sets the last-access and last-write times back to those of `stamp`.
  bool restore_times(const RolloutStamp& stamp);

 private:
  explicit RolloutFile(std::unique_ptr<files::File> file) : file_(std::move(file)) {}

  std::unique_ptr<files::File> file_;
};

}  // namespace velquor::codex_sessions
