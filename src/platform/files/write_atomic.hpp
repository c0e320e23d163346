#pragma once
// Whole-file replacement: the bytes go to a new temporary sibling (".tmp" and six random letters
// or digits) created owner-only, are flushed to the disk, take the replaced file's permissions,
// and the sibling is renamed over the target, so a reader in any process sees either the old or
// the new content, never a part. The folder is flushed after the rename so that a power cut
// cannot lose the replacement. After a failure the target is unchanged and no temporary file is
// left.
//
// The error's operation tells the step: create_folder (the target's folder; invalid_path when
// the target has none), create (the temporary file), write or flush (its bytes), set_permissions
// or replace (the rename over the target).

#include <string_view>

#include "platform/files/file_system.hpp"
#include "platform/random.hpp"

namespace velquor::files {

FsStatus write_atomic(const FileSystem& fs, const Path& target, std::string_view bytes,
                      const platform::RandomSource& random = platform::system_random());

}  // namespace velquor::files
