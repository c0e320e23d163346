#include "infrastructure/profile_store/read_bounded.hpp"

#include <algorithm>
#include <array>

namespace velquor::profile_store {

namespace {

tl::unexpected<AppError> unreadable() { return fail("PROFILE_STORE", "无法读取配置文件。", true); }
tl::unexpected<AppError> wrong_type_or_size() { return fail("BACKUP_INVALID", "配置文件类型或大小无效。", true); }

// Wipes the staging chunk on every way out of the read.
struct WipedChunk {
  std::array<char, 64 * 1024> bytes{};
  ~WipedChunk() { cleanse_bytes(bytes.data(), bytes.size()); }
};

}  // namespace

Result<SecretBuffer> read_bounded(const files::Path& path, std::uint64_t limit, const files::FileSystem& fs) {
  auto before = fs.status(path);
  if (!before) return unreadable();
  if (before->type != files::FileType::regular || before->size > limit) return wrong_type_or_size();

  // The path may have been replaced by something else between the two looks.
  auto file = fs.open(path, files::Access::read);
  if (!file) {
    if (file.error().kind == files::FsErrorKind::not_regular) return wrong_type_or_size();
    return unreadable();
  }

  SecretBuffer bytes;
  auto opened = (*file)->info();
  if (!opened) return unreadable();
  bytes.reserve(static_cast<std::size_t>(std::min(opened->size, limit)) + 1);
  WipedChunk chunk;
  const std::uint64_t most = limit + 1;
  std::uint64_t total = 0;
  while (total < most) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.bytes.size(), most - total));
    auto got = (*file)->read_at(total, chunk.bytes.data(), want);
    if (!got) return unreadable();  // `bytes` wipes itself on the way out
    bytes.append(std::string_view(chunk.bytes.data(), *got));
    total += *got;
    if (*got < want) break;
  }
  if (total > limit) return fail("BACKUP_INVALID", "配置文件过大。", true);
  return bytes;
}

}  // namespace velquor::profile_store
