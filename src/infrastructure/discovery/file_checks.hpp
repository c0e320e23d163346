#pragma once
// The existence tests of the lookups. Each follows links and junctions, and a test that cannot be
// made (missing path, access denied) answers false.

#include <string_view>

#include "platform/files/file_system.hpp"

namespace velquor::discovery {

bool path_exists(const files::FileSystem& fs, std::string_view path);

// Exists and, after following links, is not a directory.
bool is_regular_file(const files::FileSystem& fs, std::string_view path);

bool is_existing_directory(const files::FileSystem& fs, std::string_view path);

}  // namespace velquor::discovery
