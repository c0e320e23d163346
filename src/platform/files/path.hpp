#pragma once
// The one path type at the I/O boundary. Paths are kept as UTF-8 text everywhere else (WTF-8 on
// Windows, where a name may hold a lone surrogate); these two helpers are the only conversions,
// since a std::filesystem::path built from a plain std::string reads it in the ANSI code page on
// Windows.

#include <filesystem>
#include <string>
#include <string_view>

namespace velquor::files {

using Path = std::filesystem::path;

Path path_from_utf8(std::string_view text);
std::string utf8_of(const Path& path);

// True when `path` is `folder` or lies below it, compared component by component.
bool is_within(const Path& path, const Path& folder);

}  // namespace velquor::files
