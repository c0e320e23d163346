#pragma once
// The running program's own file, and starting it anew after an update replaced it.

#include <filesystem>
#include <optional>
#include <system_error>

namespace velquor::platform {

// The file this process was started from; none when the system does not say.
std::optional<std::filesystem::path> current_executable();

// POSIX: replaces this process with 'program', started with this process's own arguments (the
// window and every thread go with the old image). Windows: ends this process, so the staged
// installer, already waiting for it, can replace the program and start it. Returns only when
// that failed, with the system's error.
std::error_code restart_as(const std::filesystem::path& program);

}  // namespace velquor::platform
