#pragma once
// The install step, per system. Linux: the verified program replaces the installed one in one
// rename (a crash leaves the old or the new program, never a mix), keeping its mode. Windows: the
// verified installer is staged and started; it replaces the program once the application exits.

#include <filesystem>
#include <string_view>

#include "infrastructure/updates/update_error.hpp"

namespace velquor::updates {

UpdateResult<void> install_update(const std::filesystem::path& installed_executable,
                                  const std::filesystem::path& staging_folder, std::string_view verified_bytes);

}  // namespace velquor::updates
