#pragma once
// A fresh folder under the Windows temporary folder for one test, removed with everything in it
// afterwards, and small helpers around it.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

namespace velquor::testing {

class WindowsTestFolder {
 public:
  WindowsTestFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() / ("velquor-test-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
  }
  ~WindowsTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WindowsTestFolder(const WindowsTestFolder&) = delete;
  WindowsTestFolder& operator=(const WindowsTestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path as UTF-8 text, the form the platform layer takes.
  std::string text(std::string_view name = {}) const {
    const std::filesystem::path full = name.empty() ? path_ : path_ / std::filesystem::u8path(name);
    const std::u8string bytes = full.u8string();
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::filesystem::path path_;
};

inline void write_text_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the process has ended, waiting a few seconds at most for it.
inline bool windows_process_gone(std::uint32_t pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// The process id a fake tool wrote into a file, once it is there.
inline std::uint32_t wait_for_pid_file(const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = read_text_file(file);
    if (!text.empty() && text.back() == '\n') return static_cast<std::uint32_t>(std::stoul(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace velquor::testing
