#pragma once
// macOS application bundles (Claude.app and the like): which bundle holds the program, and the
// version its Contents/Info.plist declares.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/executable_info.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::discovery {

// Info.plist files are a few kilobytes; this bounds the read of one left by anything else.
inline constexpr std::size_t info_plist_limit = 1024 * 1024;

// The <string> value that follows <key>key</key> in an XML property list; nothing when the key is
// missing, its value is not a string, or the text is not an XML property list (a binary one,
// say).
std::optional<std::string> info_plist_string(std::string_view plist, std::string_view key);

// The first bundle whose Contents/MacOS/<program> is a regular file: its folder is the install,
// with the CFBundleShortVersionString of Contents/Info.plist as a dotted version when it reads
// as one.
std::optional<ExecutableInfo> macos_bundle_version(const files::FileSystem& fs, const std::vector<std::string>& bundles,
                                                   std::string_view program);

}  // namespace velquor::discovery
