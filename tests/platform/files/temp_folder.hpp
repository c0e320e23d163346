#pragma once
// A fresh folder under the system's temporary directory, removed with everything in it when the
// test ends.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace velquor::testing {

class TempFolder {
 public:
  TempFolder() {
#ifdef _WIN32
    // A new name, created exclusively.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / ("velquor-test-" + std::to_string(random()));
      if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
    }
    if (path_.empty()) std::abort();
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "velquor-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
#endif
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef _WIN32
inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}
#endif

// Whether this process runs under Wine rather than Windows itself.
inline bool running_under_wine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Makes `link` a symbolic link to `target`; false where the system makes none: Wine 8's
// CreateSymbolicLinkW succeeds without making anything (and libstdc++ for mingw-w64 has no
// create_symlink).
inline bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
  const DWORD folder = std::filesystem::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), folder | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
         GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  std::filesystem::create_symlink(target, link);
  return true;
#endif
}

// Whether this system makes symbolic links (asked once, in a folder of its own).
inline bool symlinks_available() {
  static const bool available = [] {
    std::error_code ignored;
    const auto probe = std::filesystem::temp_directory_path() / ("velquor-link-probe-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(probe, ignored);
    const bool made = make_symlink(probe, probe / "link");
    std::filesystem::remove_all(probe, ignored);
    return made;
  }();
  return available;
}

// The names in the folder that start with ".tmp" (left-over temporary files of the atomic write).
inline int temporary_files_in(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".tmp")) ++count;
  }
  return count;
}

}  // namespace velquor::testing
