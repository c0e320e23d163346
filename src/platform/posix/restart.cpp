/*
 * Finds this process's executable and replaces the process image with another program, keeping the
 * arguments this process was started with. Both read /proc, which Linux provides.
 */
#include "platform/restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velquor::platform {

std::optional<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::error_code restart_as(const std::filesystem::path& program) {
  // The arguments this process was started with, as the kernel keeps them.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  // The text is NUL-separated with a trailing NUL: "app\0-v\0" gives app and -v, with no empty
  // argument at the end.
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = line.find('\0', start);
    arguments.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // When the command line cannot be read, the program's path stands alone as argv[0].
  if (arguments.empty()) arguments.push_back(program.string());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  // execv returns only when it fails.
  return std::error_code(errno, std::generic_category());
}

}  // namespace velquor::platform
