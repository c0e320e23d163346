#include "infrastructure/codex_sessions/rollout_file.hpp"

namespace velquor::codex_sessions {

tl::expected<RolloutFile, RolloutOpenFailure> RolloutFile::open(const std::filesystem::path& path, Access access,
                                                                 const files::FileSystem& fs) {
  // Looked at before opening, the final entry itself: opening a device or a FIFO can have effects
  // of its own, and a link or a junction is refused, never followed.
  auto entry = fs.status(path, files::Links::no_follow);
  if (!entry) {
    if (entry.error().kind == files::FsErrorKind::not_found) return tl::unexpected(RolloutOpenFailure::missing);
    return tl::unexpected(RolloutOpenFailure::refused);
  }
  if (entry->type != files::FileType::regular) return tl::unexpected(RolloutOpenFailure::not_regular);
  // The entry may have been swapped between the look and the open: the open refuses a link and
  // anything but a regular file again.
  auto file = fs.open(path, access == Access::read ? files::Access::read : files::Access::read_write,
                      files::Links::no_follow);
  if (!file) return tl::unexpected(RolloutOpenFailure::refused);
  return RolloutFile(std::move(*file));
}

std::optional<std::filesystem::path> RolloutFile::final_path() const {
  auto real = file_->final_path();
  if (!real) return std::nullopt;
  return std::move(*real);
}

std::optional<std::size_t> RolloutFile::read_at(std::uint64_t offset, char* out, std::size_t size) {
  auto got = file_->read_at(offset, out, size);
  if (!got) return std::nullopt;
  return *got;
}

bool RolloutFile::write_at(std::uint64_t offset, std::string_view bytes) {
  return file_->write_at(offset, bytes).has_value();
}

bool RolloutFile::sync() { return file_->flush().has_value(); }

std::optional<RolloutStamp> RolloutFile::stamp() const {
  auto info = file_->info();
  if (!info) return std::nullopt;
  return RolloutStamp{info->size, info->accessed.seconds, info->accessed.nanoseconds, info->modified.seconds,
                      info->modified.nanoseconds};
}

bool RolloutFile::restore_times(const RolloutStamp& stamp) {
  const files::FileTime accessed{stamp.access_seconds, static_cast<std::uint32_t>(stamp.access_nanoseconds)};
  const files::FileTime modified{stamp.write_seconds, static_cast<std::uint32_t>(stamp.write_nanoseconds)};
  return file_->set_times(accessed, modified).has_value();
}

}  // namespace velquor::codex_sessions
