#pragma once
// A Windows file tree on any build: C:\... paths map to <temp>/C/..., \\server\share\... to
// <temp>/UNC/server/share/..., so the Windows lookups run against real files, folders and links
// whose paths they write the Windows way.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "infrastructure/environment/agent_environment.hpp"
#include "platform/file_system.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::testing {

class WindowsTree final : public platform::FileSystem {
 public:
  // The local path under the temporary folder that a Windows path stands for.
  std::filesystem::path local(std::string_view windows_path) const {
    std::string p(windows_path);
    for (char& c : p) {
      if (c == '\\') c = '/';
    }
    std::string mapped;
    if (p.size() >= 2 && p[1] == ':') {
      mapped = std::string(1, p[0]) + "/" + p.substr(2);
    } else if (p.starts_with("//")) {
      mapped = "UNC/" + p.substr(2);
    } else {
      mapped = "cwd/" + p;
    }
    return temp_.path() / mapped;
  }

  void file(std::string_view windows_path, std::string_view bytes = "") const {
    const auto target = local(windows_path);
    std::filesystem::create_directories(target.parent_path());
    write_file(target, bytes);
  }
  void folder(std::string_view windows_path) const { std::filesystem::create_directories(local(windows_path)); }
  // A symbolic link at `windows_path` pointing at `target` (another Windows path of the tree).
  void link(std::string_view windows_path, std::string_view target) const {
    std::filesystem::create_directories(local(windows_path).parent_path());
    std::filesystem::create_symlink(local(target), local(windows_path));
  }
  void set_time(std::string_view windows_path, std::chrono::system_clock::time_point when) const {
    ASSERT_TRUE(native().set_modified_time(local(windows_path).string(), when));
  }

  platform::FsResult<platform::FileStatus> status(std::string_view path) const override {
    return native().status(local(path).string());
  }
  platform::FsResult<platform::FileStatus> link_status(std::string_view path) const override {
    return native().link_status(local(path).string());
  }
  platform::FsResult<std::vector<platform::FsResult<platform::DirectoryEntry>>> list_directory(
      std::string_view path, std::size_t max_entries) const override {
    return native().list_directory(local(path).string(), max_entries);
  }
  platform::FsResult<std::unique_ptr<platform::ReadableFile>> open_for_reading(std::string_view path) const override {
    return native().open_for_reading(local(path).string());
  }
  platform::FsResult<std::string> read_at_most(std::string_view path, std::size_t limit) const override {
    return native().read_at_most(local(path).string(), limit);
  }
  platform::FsStatus create_directory(std::string_view path) const override {
    return native().create_directory(local(path).string());
  }
  platform::FsStatus create_directories(std::string_view path) const override {
    return native().create_directories(local(path).string());
  }
  platform::FsStatus create_new_file(std::string_view path, std::string_view contents) const override {
    return native().create_new_file(local(path).string(), contents);
  }
  platform::FsStatus remove_file(std::string_view path) const override { return native().remove_file(local(path).string()); }
  platform::FsStatus remove_empty_directory(std::string_view path) const override {
    return native().remove_empty_directory(local(path).string());
  }
  platform::FsStatus rename_no_replace(std::string_view from, std::string_view to) const override {
    return native().rename_no_replace(local(from).string(), local(to).string());
  }
  platform::FsStatus set_modified_time(std::string_view path, platform::FileTime time) const override {
    return native().set_modified_time(local(path).string(), time);
  }

 private:
  static const platform::FileSystem& native() { return platform::native_file_system(); }
  TempFolder temp_;
};

// A Windows snapshot as the Windows build would capture it.
inline AgentEnvironment windows_env(std::optional<std::string> home, std::map<std::string, std::string> vars = {},
                                    std::vector<std::string> path = {}) {
  AgentEnvironment env;
  env.home = std::move(home);
  env.vars.insert(vars.begin(), vars.end());
  env.path = std::move(path);
  env.os = "windows";
  env.arch = "x86_64";
  return env;
}

}  // namespace velquor::testing
