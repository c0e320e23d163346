#pragma once
// A Windows file tree on any build: C:\... paths map to <temp>/C/..., \\server\share\... to
// <temp>/UNC/server/share/..., so the Windows lookups run against real files, folders and links
// whose paths they write the Windows way.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/faulty_file_system.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::testing {

class WindowsTree final : public files::FaultyFileSystem {
 public:
  WindowsTree() {
    map_paths([this](const files::Path& path) { return local(files::utf8_of(path)); });
  }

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
  // False where the system makes no links (Wine).
  bool link(std::string_view windows_path, std::string_view target) const {
    std::filesystem::create_directories(local(windows_path).parent_path());
    return make_symlink(local(target), local(windows_path));
  }

 private:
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
