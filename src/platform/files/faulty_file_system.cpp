/*
 * Wraps another file system for tests, so that each call is forwarded after its path goes through
 * an optional PathMap. Each call is counted per operation kind and checked against rules that
 * either run an action before the nth call or make it fail with a native error code. Files opened
 * or created through it are wrapped in FaultyFile, which shares the same State, so their reads,
 * writes and flushes are counted and can fail too. Rules are added with fail and before, while
 * clear drops the rules but keeps the counts.
 */
#include "platform/files/faulty_file_system.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velquor::files {

struct FaultyFileSystem::State {
  // nth 0 matches every call. A rule added by fail carries only a code, and one added by before
  // carries only an action.
  struct Rule {
    int nth = 0;
    std::optional<int> code;
    Action action;
  };

  explicit State(const FileSystem& file_system) : inner(file_system) {}

  // Borrowed, so the inner file system must outlive this object and every FaultyFile it hands out.
  const FileSystem& inner;
  mutable std::mutex mutex;
  // Never reset, not even by clear, so calls() keeps counting from the first call.
  std::map<FileOperation, int> counts;
  std::map<FileOperation, std::vector<Rule>> rules;
  bool no_birth_times = false;
  PathMap map;

  // Taken under the lock because map_paths may swap the map from another thread. With no map the
  // path is returned unchanged.
  Path mapped(const Path& path) const {
    const std::lock_guard lock(mutex);
    return map ? map(path) : path;
  }

  // Counts the call, runs the actions due now (outside the lock, so they may use the file
  // system) and answers the failure due now, if any.
  FsStatus enter(FileOperation operation, const Path& path) {
    std::vector<Action> due;
    std::optional<int> code;
    {
      const std::lock_guard lock(mutex);
      // Incremented before the rules are checked, so the first call is number 1, and a call that
      // fails still counts. Example: fail(remove, 2, code) lets the first remove through, fails
      // the second and lets the third through.
      const int count = ++counts[operation];
      for (const Rule& rule : rules[operation]) {
        if (rule.nth != 0 && rule.nth != count) continue;
        if (rule.action) due.push_back(rule.action);
        // When several rules give a code, the one added first wins, but every due action still
        // runs.
        if (rule.code && !code) code = rule.code;
      }
    }
    // The actions run in the order their rules were added and before any failure is returned. They
    // run outside the lock because std::mutex is not recursive and an action may call back into
    // this file system.
    for (const Action& action : due) action(path);
    if (code) return failure(FsError{operation, kind_of_native_error(*code), *code, path});
    return {};
  }

  FileInfo adjusted(FileInfo info) const {
    const std::lock_guard lock(mutex);
    // Empties the birth time, as on a system that does not report one.
    if (no_birth_times) info.identity.birth.reset();
    return info;
  }

  FsResult<FileInfo> adjusted(FsResult<FileInfo> info) const {
    // An error passes through untouched, and only a successful info is adjusted.
    if (!info) return info;
    return adjusted(std::move(*info));
  }
};

namespace {

using State = FaultyFileSystem::State;

class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, std::shared_ptr<State> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  // path, info and final_path are neither counted nor faulted, though info still loses its birth
  // time when that is switched on.
  const Path& path() const override { return inner_->path(); }
  FsResult<FileInfo> info() const override { return state_->adjusted(inner_->info()); }
  FsResult<Path> final_path() const override { return inner_->final_path(); }

  FsResult<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t size) override {
    if (auto go = state_->enter(FileOperation::read, path()); !go) return failure(std::move(go.error()));
    return inner_->read_at(offset, out, size);
  }
  FsStatus write_at(std::uint64_t offset, std::string_view bytes) override {
    if (auto go = state_->enter(FileOperation::write, path()); !go) return go;
    return inner_->write_at(offset, bytes);
  }
  FsStatus flush() override {
    if (auto go = state_->enter(FileOperation::flush, path()); !go) return go;
    return inner_->flush();
  }
  FsStatus set_times(FileTime accessed, FileTime modified) override {
    if (auto go = state_->enter(FileOperation::set_times, path()); !go) return go;
    return inner_->set_times(accessed, modified);
  }
  // Both this and share_like count under set_permissions, so the nth call counts across the two
  // together.
  FsStatus take_permissions_of(const FileInfo* replaced) override {
    if (auto go = state_->enter(FileOperation::set_permissions, path()); !go) return go;
    return inner_->take_permissions_of(replaced);
  }
  FsStatus share_like(const FileInfo* replaced) override {
    if (auto go = state_->enter(FileOperation::set_permissions, path()); !go) return go;
    return inner_->share_like(replaced);
  }
  FsStatus link_as(const Path& name) override {
    // The new name is mapped like any other path, and that mapped name is what the rules see.
    const Path real = state_->mapped(name);
    if (auto go = state_->enter(FileOperation::link, real); !go) return go;
    return inner_->link_as(real);
  }
  // Closing is never counted or faulted.
  FsStatus close() override { return inner_->close(); }

 private:
  std::unique_ptr<File> inner_;
  std::shared_ptr<State> state_;
};

}  // namespace

// The state is shared because wrapped files keep a pointer to it.
FaultyFileSystem::FaultyFileSystem(const FileSystem& inner) : state_(std::make_shared<State>(inner)) {}
FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::fail(FileOperation operation, int nth, int code) {
  const std::lock_guard lock(state_->mutex);
  state_->rules[operation].push_back(State::Rule{nth, code, nullptr});
}

void FaultyFileSystem::before(FileOperation operation, int nth, Action action) {
  const std::lock_guard lock(state_->mutex);
  state_->rules[operation].push_back(State::Rule{nth, std::nullopt, std::move(action)});
}

void FaultyFileSystem::clear() {
  const std::lock_guard lock(state_->mutex);
  // Counts, the path map and the birth-time setting all stay in place.
  state_->rules.clear();
}

int FaultyFileSystem::calls(FileOperation operation) const {
  const std::lock_guard lock(state_->mutex);
  const auto found = state_->counts.find(operation);
  return found == state_->counts.end() ? 0 : found->second;
}

void FaultyFileSystem::drop_birth_times(bool drop) {
  const std::lock_guard lock(state_->mutex);
  state_->no_birth_times = drop;
}

void FaultyFileSystem::map_paths(PathMap map) {
  const std::lock_guard lock(state_->mutex);
  state_->map = std::move(map);
}

FsResult<FileInfo> FaultyFileSystem::status(const Path& path, Links links) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::status, real); !go) return failure(std::move(go.error()));
  return state_->adjusted(state_->inner.status(real, links));
}

FsResult<Path> FaultyFileSystem::final_path(const Path& path) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::final_path, real); !go) return failure(std::move(go.error()));
  return state_->inner.final_path(real);
}

FsResult<std::vector<FsResult<DirectoryEntry>>> FaultyFileSystem::list_directory(const Path& path,
                                                                                 std::size_t max_entries) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::list, real); !go) return failure(std::move(go.error()));
  return state_->inner.list_directory(real, max_entries);
}

FsResult<std::unique_ptr<File>> FaultyFileSystem::open(const Path& path, Access access, Links links) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::open, real); !go) return failure(std::move(go.error()));
  auto file = state_->inner.open(real, access, links);
  // An error from the inner system is returned as it is, and only a file that opened is wrapped.
  if (!file) return file;
  return std::unique_ptr<File>(std::make_unique<FaultyFile>(std::move(*file), state_));
}

FsResult<std::unique_ptr<File>> FaultyFileSystem::create_new(const Path& path, Visibility visibility) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::create, real); !go) return failure(std::move(go.error()));
  auto file = state_->inner.create_new(real, visibility);
  if (!file) return file;
  return std::unique_ptr<File>(std::make_unique<FaultyFile>(std::move(*file), state_));
}

FsResult<std::unique_ptr<File>> FaultyFileSystem::create_unnamed(const Path& folder, Visibility visibility) const {
  const Path real = state_->mapped(folder);
  // Counted under create, keyed by the folder, so nth counts across create_new and create_unnamed
  // together.
  if (auto go = state_->enter(FileOperation::create, real); !go) return failure(std::move(go.error()));
  auto file = state_->inner.create_unnamed(real, visibility);
  if (!file) return file;
  return std::unique_ptr<File>(std::make_unique<FaultyFile>(std::move(*file), state_));
}

FsResult<std::unique_ptr<File>> FaultyFileSystem::lock_exclusive(const Path& path) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::lock, real); !go) return failure(std::move(go.error()));
  // The locked file is handed back without a wrapper, so its own calls are not counted.
  return state_->inner.lock_exclusive(real);
}

FsStatus FaultyFileSystem::create_directory(const Path& path, Visibility visibility) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::create_folder, real); !go) return go;
  return state_->inner.create_directory(real, visibility);
}

FsStatus FaultyFileSystem::remove_file(const Path& path) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::remove, real); !go) return go;
  return state_->inner.remove_file(real);
}

FsStatus FaultyFileSystem::remove_empty_directory(const Path& path) const {
  const Path real = state_->mapped(path);
  // Shares the remove count with remove_file.
  if (auto go = state_->enter(FileOperation::remove, real); !go) return go;
  return state_->inner.remove_empty_directory(real);
}

FsStatus FaultyFileSystem::rename_no_replace(const Path& from, const Path& to) const {
  const Path real_from = state_->mapped(from);
  // Rules see the source path, and the destination is mapped separately.
  if (auto go = state_->enter(FileOperation::rename, real_from); !go) return go;
  return state_->inner.rename_no_replace(real_from, state_->mapped(to));
}

FsStatus FaultyFileSystem::replace(const Path& from, const Path& to) const {
  const Path real_to = state_->mapped(to);
  // Rules see the destination path here, unlike rename.
  if (auto go = state_->enter(FileOperation::replace, real_to); !go) return go;
  return state_->inner.replace(state_->mapped(from), real_to);
}

FsStatus FaultyFileSystem::flush_folder(const Path& path) const {
  const Path real = state_->mapped(path);
  if (auto go = state_->enter(FileOperation::flush_folder, real); !go) return go;
  return state_->inner.flush_folder(real);
}

FsStatus FaultyFileSystem::set_modified_time(const Path& path, FileTime time) const {
  const Path real = state_->mapped(path);
  // Shares the set_times count with FaultyFile::set_times.
  if (auto go = state_->enter(FileOperation::set_times, real); !go) return go;
  return state_->inner.set_modified_time(real, time);
}

}  // namespace velquor::files
