#pragma once
// Small shell scripts that stand in for other programs in process tests, and a check that a
// process is really gone (ended, or a zombie that only waits for its reaper).

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/files/temp_folder.hpp"

namespace velquor::testing {

// Writes an executable /bin/sh script and returns its path.
inline std::string write_script(const std::filesystem::path& folder, std::string_view name, std::string_view body) {
  const std::filesystem::path path = folder / name;
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  ::chmod(path.c_str(), 0755);
  return path.string();
}

inline bool process_gone_now(std::uint32_t pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A killed process needs a moment to be torn down; this waits at most a few seconds for it.
inline bool process_gone(std::uint32_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (process_gone_now(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The process id a script wrote into a file, once it is there.
inline std::uint32_t wait_for_pid_file(const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::string text = read_file(file);
    if (!text.empty() && text.back() == '\n') return static_cast<std::uint32_t>(std::stoul(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace velquor::testing
