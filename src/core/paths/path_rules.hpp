#pragma once
// Path rules as pure functions over path text, chosen by the operating system a snapshot was
// taken on, so the Windows rules run (and are tested) on every build. Paths stay text here:
// bytes on POSIX, WTF-8 on Windows (UTF-8 that may carry unpaired surrogates). They become
// operating-system paths only at the file-system boundary (platform/files/file_system.hpp).
//
// Windows: a path may start with a prefix (C:, \\server\share, \\?\C:, \\?\UNC\server\share,
// \\?\name, \\.\device); both \ and / separate components, except after a verbatim \\?\ prefix,
// where only \ does. POSIX: / separates, a leading / is the root.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::paths {

enum class PathStyle { windows, posix };

// "windows" gives the Windows rules; every other system name the POSIX ones.
PathStyle path_style_for_os(std::string_view os);

constexpr PathStyle native_path_style() {
#ifdef _WIN32
  return PathStyle::windows;
#else
  return PathStyle::posix;
#endif
}

bool is_separator(PathStyle style, char c);

// Windows: a prefix and a root (C:\x, C:/x, \\server\share, \\?\C:\x, \\.\pipe\x); \x, C:x, x,
// "." and "" are not absolute. POSIX: a leading /.
bool is_absolute_path(PathStyle style, std::string_view path);

// The relative path joined under base as written: one separator (\ on Windows) is put between
// them unless base is empty, already ends in a separator, or is a bare drive (C:). Separators
// inside `relative` stay as written, except under a verbatim base, which reads only \.
std::string join_path(PathStyle style, std::string_view base, std::string_view relative);
std::string join_path(PathStyle style, std::string_view base, std::initializer_list<std::string_view> parts);

// The path without its last component, as a slice of the argument ("" for a single relative
// component); nothing when the path is empty or only a prefix and root.
std::optional<std::string_view> parent_path(PathStyle style, std::string_view path);

// The last component when it is a name (not "." or ".."); nothing otherwise.
std::optional<std::string_view> file_name(PathStyle style, std::string_view path);

// Component-wise equality: separators alike, repeated and trailing separators ignored, letter
// case significant in names (only a Windows drive letter compares without case).
bool paths_equal(PathStyle style, std::string_view a, std::string_view b);

// Component-wise order: component texts compare by their bytes.
std::strong_ordering compare_paths(PathStyle style, std::string_view a, std::string_view b);

// Splits a PATH-style list. Windows: ';' separates, a stretch in double quotes may hold ';' and
// the quotes are dropped ("" gives one empty piece, "a;" gives a and ""). POSIX: ':' separates.
std::vector<std::string> split_path_list(PathStyle style, std::string_view list);

}  // namespace velquor::paths
