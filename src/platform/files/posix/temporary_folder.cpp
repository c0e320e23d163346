#include "platform/files/temporary_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace velquor::files {
namespace {

// Empties the folder open as `fd` (which this closes), entering only real folders: every open is
// relative to an already opened folder and refuses links, so a link swapped in on the way is
// removed as a link, never followed.
bool empty_folder(int fd, const Path& folder, FsError& first) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    if (first.code == 0) first = last_error(FileOperation::remove, folder);
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  bool ok = true;
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) {
      if (errno == ENOENT) continue;
      if (first.code == 0) first = last_error(FileOperation::remove, folder);
      ok = false;
      continue;
    }
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      if (first.code == 0) first = last_error(FileOperation::remove, folder);
      ok = false;
      continue;
    }
    ok = empty_folder(child, folder / name, first) && ok;
    if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
      if (first.code == 0) first = last_error(FileOperation::remove, folder);
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

FsResult<std::filesystem::path> create_temporary_folder(const std::filesystem::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp creates the folder exclusively with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) return failure(last_error(FileOperation::create_folder, parent));
  return std::filesystem::path(pattern);
}

FsResult<void> remove_folder_tree(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link where the folder was expected is removed itself.
    if (errno == ENOTDIR || errno == ELOOP) {
      if (::unlink(folder.c_str()) == 0) return {};
    }
    return failure(last_error(FileOperation::remove, folder));
  }
  FsError first;
  empty_folder(fd, folder, first);
  if (::rmdir(folder.c_str()) != 0 && first.code == 0) first = last_error(FileOperation::remove, folder);
  if (first.code != 0) return failure(std::move(first));
  return {};
}

}  // namespace velquor::files
