/*
 * Opens an address with the desktop's opener. The opener is found by searching PATH by hand and
 * started detached, with the address as its only argument.
 */
#include "platform/open_with_system.hpp"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/process/process.hpp"

namespace velquor::platform {
namespace {

#if defined(__APPLE__)
constexpr std::string_view opener_name = "open";
#else
constexpr std::string_view opener_name = "xdg-open";
#endif

// The first executable of that name in PATH's absolute folders.
std::optional<std::string> find_opener() {
  const std::optional<std::string> path = read_environment_variable("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // Empty and relative PATH entries are skipped, so the opener is never looked up relative to
    // the current folder.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate(folder);
      // The entry /usr/bin gives /usr/bin/xdg-open, and so does /usr/bin/.
      if (candidate.back() != '/') candidate += '/';
      candidate += opener_name;
      // access checks execute permission for the real user; the first hit wins, in PATH's order.
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::error_code open_with_system(const std::string& address) {
  const std::optional<std::string> opener = find_opener();
  // An opener missing from PATH is reported as no_such_file_or_directory.
  if (!opener) return std::make_error_code(std::errc::no_such_file_or_directory);
  ProcessSpec spec;
  spec.program = *opener;
  spec.arguments = {address};
  // The handler outlives this call (it starts the browser): it is not waited for.
  const StartResult<std::uint32_t> started = start_detached(spec);
  // A start failure that carries no system code is reported as io_error.
  if (!started) return started.error().error ? started.error().error : std::make_error_code(std::errc::io_error);
  return {};
}

// A folder is opened like any other address, through its native path text.
std::error_code open_folder_with_system(const std::filesystem::path& folder) { return open_with_system(folder.native()); }

}  // namespace velquor::platform
