#include "platform/files/write_atomic.hpp"

#include <string>

#include "platform/crash_point.hpp"

namespace velquor::files {

namespace {

constexpr int name_attempts = 65536;

// ".tmp" and six characters drawn from the 62 ASCII letters and digits.
bool temporary_name(const platform::RandomSource& random, std::string& name) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  name = ".tmp";
  while (name.size() < 10) {
    unsigned char byte = 0;
    if (!random.fill(&byte, 1)) return false;
    // 248 = 4 * 62: dropping the bytes above keeps every character equally likely.
    if (byte >= 248) continue;
    name.push_back(alphabet[byte % alphabet.size()]);
  }
  return true;
}

}  // namespace

FsStatus write_atomic(const FileSystem& fs, const Path& target, std::string_view bytes,
                      const platform::RandomSource& random) {
  const Path folder = target.parent_path();
  if (folder.empty() || !target.has_filename()) {
    return failure(make_error(FileOperation::create_folder, FsErrorKind::invalid_path, target));
  }
  // Folders made here may come to hold credentials (a tool's auth file, the private store).
  if (auto made = create_directories(fs, folder, Visibility::owner_only); !made) return made;

  std::string name;
  FsResult<std::unique_ptr<File>> created = failure(make_error(FileOperation::create, FsErrorKind::other, folder));
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    if (!temporary_name(random, name)) break;
    created = fs.create_new(folder / name, Visibility::owner_only);
    if (created || created.error().kind != FsErrorKind::already_exists) break;
  }
  if (!created) return failure(std::move(created.error()));
  File& temporary = **created;
  const auto discard = [&] {
    (void)temporary.close();
    (void)fs.remove_file(temporary.path());
  };

  platform::crash_point("write_atomic.created");
  auto done = temporary.write_at(0, bytes);
  if (done) {
    platform::crash_point("write_atomic.written");
    done = temporary.flush();
  }
  if (!done) {
    discard();
    return done;
  }
  platform::crash_point("write_atomic.flushed");

  auto replaced = fs.status(target);
  if (!replaced && replaced.error().kind != FsErrorKind::not_found) {
    replaced.error().operation = FileOperation::set_permissions;
    done = failure(std::move(replaced.error()));
  } else {
    done = temporary.take_permissions_of(replaced ? &*replaced : nullptr);
  }
  if (done) done = fs.replace(temporary.path(), target);
  if (!done) {
    discard();
    return done;
  }
  platform::crash_point("write_atomic.replaced");
  (void)temporary.close();
  // The target already holds the new bytes; a folder that cannot be flushed does not undo that,
  // so the result stays a success.
  (void)fs.flush_folder(folder);
  return {};
}

}  // namespace velquor::files
