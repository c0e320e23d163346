#pragma once
// A file system for tests that hands every call to the real one, after mapping the path and,
// for a rename, after a hook that lets a test act as another process at exactly that moment.

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace velquor::testing {

class ForwardingFileSystem : public platform::FileSystem {
 public:
  // Runs before each rename_no_replace, with the mapped source path.
  std::function<void(const std::string& from)> before_rename;

  platform::FsResult<platform::FileStatus> status(std::string_view path) const override {
    return native().status(map(path));
  }
  platform::FsResult<platform::FileStatus> link_status(std::string_view path) const override {
    return native().link_status(map(path));
  }
  platform::FsResult<std::vector<platform::FsResult<platform::DirectoryEntry>>> list_directory(
      std::string_view path, std::size_t max_entries) const override {
    return native().list_directory(map(path), max_entries);
  }
  platform::FsResult<std::unique_ptr<platform::ReadableFile>> open_for_reading(std::string_view path) const override {
    return native().open_for_reading(map(path));
  }
  platform::FsResult<std::string> read_at_most(std::string_view path, std::size_t limit) const override {
    return native().read_at_most(map(path), limit);
  }
  platform::FsStatus create_directory(std::string_view path) const override { return native().create_directory(map(path)); }
  platform::FsStatus create_directories(std::string_view path) const override {
    return native().create_directories(map(path));
  }
  platform::FsStatus create_new_file(std::string_view path, std::string_view contents) const override {
    return native().create_new_file(map(path), contents);
  }
  platform::FsStatus remove_file(std::string_view path) const override { return native().remove_file(map(path)); }
  platform::FsStatus remove_empty_directory(std::string_view path) const override {
    return native().remove_empty_directory(map(path));
  }
  platform::FsStatus rename_no_replace(std::string_view from, std::string_view to) const override {
    if (before_rename) before_rename(map(from));
    return native().rename_no_replace(map(from), map(to));
  }
  platform::FsStatus set_modified_time(std::string_view path, platform::FileTime time) const override {
    return native().set_modified_time(map(path), time);
  }

 protected:
  // The real path a path of this file system stands for.
  virtual std::string map(std::string_view path) const { return std::string(path); }
  static const platform::FileSystem& native() { return platform::native_file_system(); }
};

}  // namespace velquor::testing
