#pragma once
// A Codex rollout file opened for reading or for rewriting its first bytes in place. Codex may
// hold the same file open and append to it meanwhile, so nothing is locked, created or truncated.
// The open refuses a final symbolic link and anything that is not a regular file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velquor::codex_sessions {

// The size and the two times that a rewrite in place puts back.
struct RolloutStamp {
  std::uint64_t size = 0;
  std::int64_t access_seconds = 0;
  std::int64_t access_nanoseconds = 0;
  std::int64_t write_seconds = 0;
  std::int64_t write_nanoseconds = 0;
};

class RolloutFile {
 public:
  enum class Access { read, read_write };

  static std::optional<RolloutFile> open(const std::filesystem::path& path, Access access);

  RolloutFile(RolloutFile&& other) noexcept;
  RolloutFile& operator=(RolloutFile&&) = delete;
  RolloutFile(const RolloutFile&) = delete;
  ~RolloutFile();

  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  std::optional<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t size);
  bool write_at(std::uint64_t offset, std::string_view bytes);
  // Flushes written bytes to stable storage.
  bool sync();
  std::optional<RolloutStamp> stamp() const;
  // Sets the last-access and last-write times back to those of `stamp`.
  bool restore_times(const RolloutStamp& stamp);

 private:
  explicit RolloutFile(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

}  // namespace velquor::codex_sessions
