#include "platform/files/write_atomic.hpp"

#include <array>
#include <atomic>
#include <string>

#include "core/random_bytes.hpp"
#include "platform/files/folders.hpp"
#include "platform/files/new_file.hpp"

namespace velquor::files {

namespace {

std::atomic<AtomicWritePause> pause_hook{nullptr};

constexpr int name_attempts = 65536;

// ".tmp" and six characters drawn from the 62 ASCII letters and digits.
bool temporary_name(std::string& name) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  name = ".tmp";
  while (name.size() < 10) {
    unsigned char byte = 0;
    if (!fill_random_bytes(&byte, 1)) return false;
    // 248 = 4 * 62: dropping the bytes above keeps every character equally likely.
    if (byte >= 248) continue;
    name.push_back(alphabet[byte % alphabet.size()]);
  }
  return true;
}

tl::unexpected<AppError> write_failed(std::string_view message) { return fail("WRITE_FAILED", message, true); }

}  // namespace

void set_atomic_write_pause_for_testing(AtomicWritePause pause) { pause_hook = pause; }

Status write_atomic(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty() || !target.has_filename()) return fail("WRITE_PATH", "配置路径无效。", true);

  // Folders made here may come to hold credentials (a tool's auth file, the private store).
  if (!create_private_folders(folder)) return write_failed("无法创建配置目录。");

  std::string name;
  FsResult<NewFile> created = fs_failure({});
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    if (!temporary_name(name)) break;
    created = NewFile::create(folder / name);
    if (created || created.error().kind != FsErrorKind::already_exists) break;
  }
  if (!created) return write_failed("无法创建配置临时文件。");
  NewFile& temporary = *created;

  if (!temporary.write_all(bytes) || !temporary.flush()) {
    temporary.remove();
    return write_failed("配置文件写入失败，原件保留。");
  }

  if (AtomicWritePause pause = pause_hook.load()) pause(temporary.path());

  if (!temporary.take_mode_of(target) || !temporary.rename_over(target)) {
    temporary.remove();
    return write_failed("无法替换配置文件。请关闭占用文件的程序后重试。");
  }
  // The target already holds the new bytes; a folder that cannot be flushed does not undo that,
  // so the result stays a success.
  flush_folder(folder);
  return {};
}

}  // namespace velquor::files
