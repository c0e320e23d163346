#pragma once
// The version inside an Electron application archive (resources/app.asar), read from its
// top-level package.json without unpacking: at most three reads (16 bytes, the header of at most
// 16 MiB, the one entry of at most 1 MiB).

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_system.hpp"

namespace velquor::discovery {

inline constexpr std::uint64_t asar_header_limit = 16 * 1024 * 1024;
inline constexpr std::uint64_t asar_package_json_limit = 1024 * 1024;

// The `version` of the archive's package.json when its `name` is expected_name and the version is
// a semantic version; nothing on any failure.
std::optional<std::string> asar_package_version(const files::FileSystem& fs, std::string_view archive,
                                                std::string_view expected_name);

}  // namespace velquor::discovery
