#pragma once
// A private folder for one operation, such as the home folder given to a child process, and its
// removal that never follows a link out of it.

#include <filesystem>
#include <string_view>

#include "platform/files/file_error.hpp"

namespace velquor::files {

// Creates a new folder in `parent` named `prefix` followed by six random characters, created
// exclusively (an existing name is never reused) and accessible by its owner only.
FsResult<std::filesystem::path> create_temporary_folder(const std::filesystem::path& parent, std::string_view prefix);

// Removes the folder with everything in it. A link inside it (symbolic link, junction) is removed
// as a link; what it points to is never entered or touched. Goes on past entries it cannot remove
// and reports the first failure.
FsResult<void> remove_folder_tree(const std::filesystem::path& folder);

}  // namespace velquor::files
