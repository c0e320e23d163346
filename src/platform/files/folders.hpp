#pragma once
// Folder helpers of the atomic write and the private store.

#include <filesystem>

#include "platform/files/fs_error.hpp"

namespace velquor::files {

// Creates the folder and every missing parent, each new one readable by the owner only (mode 0700
// on POSIX). Succeeds when the folder exists already.
FsResult<void> create_private_folders(const std::filesystem::path& folder);

// Makes a rename or a creation inside the folder durable (fsync of the folder on POSIX; Windows
// commits the metadata itself). Best effort: false when the folder could not be flushed.
bool flush_folder(const std::filesystem::path& folder);

}  // namespace velquor::files
