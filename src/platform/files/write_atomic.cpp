#include "platform/files/write_atomic.hpp"

#include <string>

#include "platform/crash_point.hpp"
#include "platform/files/temporary_file_name.hpp"

namespace velquor::files {

namespace {

constexpr int name_attempts = 65536;
// Enough for any configuration folder, a home folder included; a folder listing more is searched
// for leftovers only this far.
constexpr std::size_t leftover_search_limit = 65536;

// The file a link at `target` resolves to, so that the link (a dotfile manager's, say) stays and
// its file gets the bytes. A link that resolves to nothing is replaced as the missing file it
// stands for.
Path written_path(const FileSystem& fs, const Path& target) {
  const auto own = fs.status(target, Links::no_follow);
  if (!own || !own->name_surrogate) return target;
  auto resolved = fs.final_path(target);
  return resolved ? *resolved : target;
}

// Temporary files that an earlier write of this target left behind when its process was killed:
// regular files of this user beside the target with a temporary name made for it. A write of
// the same target running right now in another process (the profile lock excludes it for the
// files this program switches) would lose its temporary file and fail, keeping its target.
void remove_leftovers(const FileSystem& fs, const Path& folder, std::string_view target_name) {
  auto entries = fs.list_directory(folder, leftover_search_limit);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!entry || entry->type != FileType::regular || !is_temporary_file_name_of(entry->name, target_name)) continue;
    const Path path = folder / path_from_utf8(entry->name);
    const auto info = fs.status(path, Links::no_follow);
    if (info && info->type == FileType::regular && info->owned_by_caller) (void)fs.remove_file(path);
  }
}

FsResult<std::unique_ptr<File>> create_named(const FileSystem& fs, const Path& folder, std::string_view target_name,
                                             const platform::RandomSource& random) {
  std::string name;
  FsResult<std::unique_ptr<File>> created = failure(make_error(FileOperation::create, FsErrorKind::other, folder));
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    if (!temporary_file_name(random, target_name, name)) break;
    created = fs.create_new(folder / name, Visibility::owner_only);
    if (created || created.error().kind != FsErrorKind::already_exists) break;
  }
  return created;
}

// Gives an unnamed temporary file a temporary name beside the target.
FsStatus name_unnamed(File& temporary, const Path& folder, std::string_view target_name,
                      const platform::RandomSource& random) {
  std::string name;
  FsStatus linked = failure(make_error(FileOperation::link, FsErrorKind::other, folder));
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    if (!temporary_file_name(random, target_name, name)) break;
    linked = temporary.link_as(folder / name);
    if (linked || linked.error().kind != FsErrorKind::already_exists) break;
  }
  return linked;
}

struct Placed {
  FsStatus status;
  bool try_named = false;  // the unnamed file could not be named: start again with a named one
};

// Writes, flushes and renames the temporary file over the target. An unnamed file gets its name
// only once it holds every byte, just before the rename, and keeps the owner-only mode until the
// rename is done, so a kill at any step leaves no file that others can read.
Placed put_in_place(const FileSystem& fs, File& temporary, bool named, const Path& target, std::string_view bytes,
                    const platform::RandomSource& random) {
  const Path folder = target.parent_path();
  const std::string target_name = utf8_of(target.filename());
  const auto discard = [&] {
    (void)temporary.close();
    if (named) (void)fs.remove_file(temporary.path());
  };

  platform::crash_point("write_atomic.created");
  auto done = temporary.write_at(0, bytes);
  if (done) {
    platform::crash_point("write_atomic.written");
    done = temporary.flush();
  }
  if (!done) {
    discard();
    return {done};
  }
  platform::crash_point("write_atomic.flushed");

  auto replaced = fs.status(target);
  if (!replaced && replaced.error().kind != FsErrorKind::not_found) {
    replaced.error().operation = FileOperation::set_permissions;
    done = failure(std::move(replaced.error()));
  } else {
    done = temporary.take_permissions_of(replaced ? &*replaced : nullptr);
  }
  if (done && !named) {
    done = name_unnamed(temporary, folder, target_name, random);
    if (!done && done.error().kind == FsErrorKind::unsupported) {
      (void)temporary.close();
      return {done, true};
    }
    named = done.has_value();
    if (named) platform::crash_point("write_atomic.linked");
  }
  if (done) done = fs.replace(temporary.path(), target);
  if (!done) {
    discard();
    return {done};
  }
  platform::crash_point("write_atomic.replaced");
  // The target holds the new bytes now; permissions that cannot be widened leave it more private
  // than before, which does not undo the replacement.
  (void)temporary.share_like(replaced ? &*replaced : nullptr);
  (void)temporary.close();
  // Likewise a folder that cannot be flushed.
  (void)fs.flush_folder(folder);
  return {FsStatus{}};
}

}  // namespace

FsStatus write_atomic(const FileSystem& fs, const Path& given_target, std::string_view bytes,
                      const platform::RandomSource& random) {
  const Path target = written_path(fs, given_target);
  const Path folder = target.parent_path();
  if (folder.empty() || !target.has_filename()) {
    return failure(make_error(FileOperation::create_folder, FsErrorKind::invalid_path, target));
  }
  // Folders made here may come to hold credentials (a tool's auth file, the private store).
  if (auto made = create_directories(fs, folder, Visibility::owner_only); !made) return made;
  const std::string target_name = utf8_of(target.filename());
  remove_leftovers(fs, folder, target_name);

  // An unnamed file first; a named one where the file system cannot make or name one.
  for (const bool named : {false, true}) {
    auto created = named ? create_named(fs, folder, target_name, random) : fs.create_unnamed(folder, Visibility::owner_only);
    if (!created) {
      if (!named && created.error().kind == FsErrorKind::unsupported) continue;
      return failure(std::move(created.error()));
    }
    Placed placed = put_in_place(fs, **created, named, target, bytes, random);
    if (placed.try_named) continue;
    return placed.status;
  }
  return failure(make_error(FileOperation::create, FsErrorKind::unsupported, folder));
}

}  // namespace velquor::files
