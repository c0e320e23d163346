#pragma once
// A file system for tests, behind the same interface as the native one: every call goes to an
// inner file system (the native one unless given), except that a test can make the Nth call of
// an operation fail with a chosen error number, or run a callback just before it (standing in for
// another program that edits the file right then). Operations on the files it opens count too
// (write, flush, read, set_times, set_permissions, link); create counts named and unnamed new
// files alike. Paths can be mapped first, so code that writes paths the Windows way can run
// against a tree under a temporary folder.
//
//   FaultyFileSystem fs;
//   fs.fail(FileOperation::replace, 1, EXDEV);              // the first replace fails
//   fs.before(FileOperation::write, 2, [](const Path& p) {  // just before the second write
//     /* change p as another program would */
//   });
//   write_atomic(fs, target, bytes);
//   fs.calls(FileOperation::flush);                         // how many flushes were asked for

#include <functional>
#include <memory>

#include "platform/files/file_system.hpp"

namespace velquor::files {

class FaultyFileSystem : public FileSystem {
 public:
  using Action = std::function<void(const Path& path)>;
  using PathMap = std::function<Path(const Path& path)>;

  explicit FaultyFileSystem(const FileSystem& inner = native_file_system());
  ~FaultyFileSystem() override;

  // The `nth` call (1-based, counted from the start) of `operation` fails with `code` without
  // reaching the inner file system; nth 0 makes every call fail.
  void fail(FileOperation operation, int nth, int code);
  // Runs `action` with the (mapped) path just before the `nth` call of `operation` goes on; nth 0
  // runs it before every call.
  void before(FileOperation operation, int nth, Action action);
  // Forgets every failure and action; counts go on.
  void clear();
  // How many calls of `operation` were made so far (failed ones included).
  int calls(FileOperation operation) const;
  // Answer as a file system that keeps no birth times.
  void drop_birth_times(bool drop);
  // Maps every path before it reaches the inner file system.
  void map_paths(PathMap map);

  FsResult<FileInfo> status(const Path& path, Links links = Links::follow) const override;
  FsResult<Path> final_path(const Path& path) const override;
  FsResult<std::vector<FsResult<DirectoryEntry>>> list_directory(
      const Path& path, std::size_t max_entries = SIZE_MAX) const override;
  FsResult<std::unique_ptr<File>> open(const Path& path, Access access,
                                       Links links = Links::follow) const override;
  FsResult<std::unique_ptr<File>> create_new(const Path& path, Visibility visibility) const override;
  FsResult<std::unique_ptr<File>> create_unnamed(const Path& folder, Visibility visibility) const override;
  FsResult<std::unique_ptr<File>> lock_exclusive(const Path& path) const override;
  FsStatus create_directory(const Path& path, Visibility visibility) const override;
  FsStatus remove_file(const Path& path) const override;
  FsStatus remove_empty_directory(const Path& path) const override;
  FsStatus rename_no_replace(const Path& from, const Path& to) const override;
  FsStatus replace(const Path& from, const Path& to) const override;
  FsStatus flush_folder(const Path& path) const override;
  FsStatus set_modified_time(const Path& path, FileTime time) const override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velquor::files
