#include "platform/files/read_bounded.hpp"

#include <algorithm>
#include <array>

#include "platform/files/file_info.hpp"
#include "platform/files/read_handle.hpp"

namespace velquor::files {

namespace {

tl::unexpected<AppError> unreadable() { return fail("PROFILE_STORE", "无法读取配置文件。", true); }
tl::unexpected<AppError> wrong_type_or_size() { return fail("BACKUP_INVALID", "配置文件类型或大小无效。", true); }

// Wipes the staging chunk on every way out of the read.
struct WipedChunk {
  std::array<char, 64 * 1024> bytes{};
  ~WipedChunk() { cleanse_bytes(bytes.data(), bytes.size()); }
};

}  // namespace

Result<SecretBuffer> read_bounded(const std::filesystem::path& path, std::uint64_t limit) {
  auto before = path_info(path, Links::follow);
  if (!before) return unreadable();
  if (before->type != FileType::regular || before->size > limit) return wrong_type_or_size();

  auto handle = ReadHandle::open(path);
  if (!handle) return unreadable();
  // The path may have been replaced by something else between the two looks.
  auto opened = handle->info();
  if (!opened) return unreadable();
  if (opened->type != FileType::regular) return wrong_type_or_size();

  SecretBuffer bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(opened->size, limit)) + 1);
  WipedChunk chunk;
  const std::uint64_t most = limit + 1;
  std::uint64_t total = 0;
  while (total < most) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.bytes.size(), most - total));
    auto got = handle->read_some(chunk.bytes.data(), want);
    if (!got) return unreadable();  // `bytes` wipes itself on the way out
    if (*got == 0) break;
    bytes.append(std::string_view(chunk.bytes.data(), *got));
    total += *got;
  }
  if (total > limit) return fail("BACKUP_INVALID", "配置文件过大。", true);
  return bytes;
}

}  // namespace velquor::files
