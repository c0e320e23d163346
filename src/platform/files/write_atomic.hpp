#pragma once
// Whole-file replacement: a reader in any process sees either the old or the new content, never
// a part, and a writer killed at any step leaves no file that others can read.
//
// The bytes go to a temporary file in the target's folder, created owner-only: on Linux one
// without a name (O_TMPFILE), named only once it holds every byte and is flushed; where the file
// system cannot make one (and on Windows), one named ".tmp" and six letters or digits from the
// start (temporary_file_name.hpp). It takes the owner's part of the replaced file's permissions,
// is renamed over the target, and only then takes the rest, so a temporary file left behind by a
// kill stays private. Such leftovers of this target (this user's, with a name made for it) are
// removed by its next write. The folder is flushed after the rename so that a power cut cannot
// lose the replacement. After a failure the target is unchanged and no temporary file is left.
//
// A target that is a symbolic link (or junction) is written where it resolves to, and the link
// stays; a link that resolves to nothing is replaced.
//
// The error's operation tells the step: create_folder (the target's folder; invalid_path when
// the target has none), create (the temporary file), write or flush (its bytes), set_permissions,
// link or replace (putting it in the target's place).

#include <string_view>

#include "platform/files/file_system.hpp"
#include "platform/random.hpp"

namespace velquor::files {

FsStatus write_atomic(const FileSystem& fs, const Path& target, std::string_view bytes,
                      const platform::RandomSource& random = platform::system_random());

}  // namespace velquor::files
