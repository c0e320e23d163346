#pragma once
// Handing an address (a web page, a folder) to the system's default handler: xdg-open found on
// PATH on Linux, open on macOS, the shell's "open" verb on Windows. The address is passed as one
// argument, never through a shell; callers check what they pass.

#include <filesystem>
#include <string>
#include <system_error>

namespace velquor::platform {

// Empty when the handler was started; the system's error otherwise (no handler installed, a
// start the system refused).
std::error_code open_with_system(const std::string& address);

// A folder, shown in the system's file manager.
std::error_code open_folder_with_system(const std::filesystem::path& folder);

}  // namespace velquor::platform
