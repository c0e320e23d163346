#include "infrastructure/profile_store/guarded_read.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "adapters/lib/config_parse.hpp"
#include "core/secret_buffer.hpp"
#include "core/text/utf8.hpp"
#include "core/text/wide_encoding.hpp"
#include "core/time/rfc3339.hpp"
#include "core/sha256_hex.hpp"
#include "platform/clock.hpp"

namespace velquor::profile_store {

namespace {

std::atomic<GuardedReadPause> pause_hook{nullptr};

void pause_at(GuardedReadStep step) {
  if (GuardedReadPause pause = pause_hook.load()) pause(step);
}

tl::unexpected<AppError> not_a_file() { return fail("SOURCE_NOT_FILE", "仅支持普通配置文件。", false); }
tl::unexpected<AppError> too_large() { return fail("FILE_TOO_LARGE", "配置文件超过 2 MiB 安全上限。", false); }
tl::unexpected<AppError> changed() {
  return fail("FILE_CHANGED_DURING_READ", "配置文件或文件身份发生变化，请重新检测。", true);
}

template <typename T>
Result<T> or_read_error(files::FsResult<T> result) {
  if (!result) return tl::unexpected(map_read_error(result.error()));
  return std::move(*result);
}

// Folders, links, FIFOs, sockets and devices are all refused; so is a size over the limit.
Status plain_file_within_limit(const files::FileInfo& info) {
  if (info.type != files::FileType::regular) return not_a_file();
  if (info.size > config_file_limit) return too_large();
  return {};
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The file's bytes, wiped over their whole capacity unless they were handed on.
struct WipedBytes {
  std::string text;
  ~WipedBytes() { cleanse(text); }
};

struct WipedChunk {
  std::array<char, 4096> bytes{};
  ~WipedChunk() { cleanse_bytes(bytes.data(), bytes.size()); }
};

}  // namespace

void set_guarded_read_pause_for_testing(GuardedReadPause pause) { pause_hook = pause; }

AppError map_read_error(const files::FsError& error) {
  switch (error.kind) {
    case files::FsErrorKind::not_found:
      return make_app_error("FILE_NOT_FOUND", "未找到配置文件。", true);
    case files::FsErrorKind::permission_denied:
      return make_app_error("PERMISSION_DENIED", "没有读取该配置文件的权限。", false);
    default:
      return make_app_error("FILE_READ_ERROR", "无法安全读取配置文件。", true);
  }
}

std::string content_hash(std::string_view bytes) { return sha256_hex(bytes); }

Result<ConfigFileIdentity> open_config_file(const std::filesystem::path& path, const files::FileSystem& fs) {
  std::filesystem::path canonical = TRY(or_read_error(fs.final_path(path)));
  const files::FileInfo info = TRY(or_read_error(fs.status(canonical)));
  if (auto usable = plain_file_within_limit(info); !usable) return tl::unexpected(usable.error());
  return ConfigFileIdentity{std::move(canonical), info.identity};
}

Result<GuardedRead> read_config_file(const ConfigFileIdentity& identity, const files::FileSystem& fs) {
  const std::filesystem::path canonical = TRY(or_read_error(fs.final_path(identity.path)));
  if (canonical != identity.path) return changed();

  const files::FileInfo p1 = TRY(or_read_error(fs.status(canonical)));
  if (auto usable = plain_file_within_limit(p1); !usable) return tl::unexpected(usable.error());
  if (!identity.created || !(*identity.created == p1.identity)) return changed();

  pause_at(GuardedReadStep::before_open);
  auto opened = fs.open(canonical, files::Access::read);
  if (!opened && opened.error().kind == files::FsErrorKind::not_regular) return not_a_file();
  const std::unique_ptr<files::File> open_file = TRY(or_read_error(std::move(opened)));
  files::File& handle = *open_file;
  const files::FileInfo h1 = TRY(or_read_error(handle.info()));
  if (auto usable = plain_file_within_limit(h1); !usable) return tl::unexpected(usable.error());
  if (!(h1.identity == p1.identity)) return changed();

  pause_at(GuardedReadStep::before_read);
  // Tool files hold API keys. The buffer is sized once from the open handle and never grows, so
  // no copy of the bytes is left behind in freed memory; it is wiped on every way out, and on
  // success its storage becomes the returned text.
  WipedBytes bytes;
  bytes.text.resize(static_cast<std::size_t>(h1.size));
  const std::uint64_t most = config_file_limit + 1;
  std::uint64_t total = 0;
  while (total < bytes.text.size()) {
    const std::size_t want = bytes.text.size() - total;
    const std::size_t got = TRY(or_read_error(handle.read_at(total, bytes.text.data() + total, want)));
    total += got;
    if (got < want) break;
  }
  // Whatever arrives past the size at open is only counted (up to one byte over the limit): a
  // file that grew is refused below, never returned.
  if (total == bytes.text.size()) {
    WipedChunk extra;
    while (total < most) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(extra.bytes.size(), most - total));
      const std::size_t got = TRY(or_read_error(handle.read_at(total, extra.bytes.data(), want)));
      total += got;
      if (got < want) break;
    }
  }
  if (total > config_file_limit) return too_large();

  pause_at(GuardedReadStep::after_read);
  const files::FileInfo h2 = TRY(or_read_error(handle.info()));
  const files::FileInfo p2 = TRY(or_read_error(fs.status(canonical)));
  const bool same = p1.identity == h2.identity && h2.identity == p2.identity && h1.size == h2.size &&
                    h2.size == p2.size && h1.modified == h2.modified && h2.modified == p2.modified &&
                    total == h1.size;
  if (!same) return changed();

  pause_at(GuardedReadStep::before_last_canonical);
  const std::filesystem::path again = TRY(or_read_error(fs.final_path(identity.path)));
  if (again != canonical) return changed();

  // A file that some Windows shells saved as "Unicode" is told apart from a damaged one.
  if (auto encoding = text::wide_unicode_encoding(bytes.text)) {
    return fail("ENCODING_UNSUPPORTED", adapters::not_utf8_message(*encoding), false);
  }
  GuardedRead read;
  read.content_hash = content_hash(bytes.text);
  if (std::string_view(bytes.text).starts_with(byte_order_mark)) {
    bytes.text.erase(0, byte_order_mark.size());  // in place: the storage stays the same
    read.had_bom = true;
  }
  if (!text::is_valid_utf8(bytes.text)) {
    return fail("ENCODING_UNSUPPORTED", "仅支持 UTF-8 配置；未转换或修改源文件。", false);
  }
  read.text = std::move(bytes.text);
  read.has_crlf = read.text.find("\r\n") != std::string::npos;
  read.read_at = time_text::read_time(platform::system_clocks().now());
  return read;
}

}  // namespace velquor::profile_store
