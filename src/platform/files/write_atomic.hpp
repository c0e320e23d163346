#pragma once
// Whole-file replacement: the bytes go to a new temporary sibling (".tmp" and six random letters
// or digits), are flushed to the disk, and the sibling is renamed over the target, so a reader in
// any process sees either the old or the new content, never a part. The folder is flushed after
// the rename so that a power cut cannot lose the replacement.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace velquor::files {

// Errors (all retryable): WRITE_PATH "配置路径无效。" when the target has no parent folder;
// WRITE_FAILED for the folder, the temporary file, the write and the replace. After a failure the
// target is unchanged and no temporary file is left.
Status write_atomic(const std::filesystem::path& target, std::string_view bytes);

// Tests only: called with the temporary file's path after its bytes are flushed and before the
// rename, so a test can stop or kill the writer there. nullptr turns it off.
using AtomicWritePause = void (*)(const std::filesystem::path& temporary);
void set_atomic_write_pause_for_testing(AtomicWritePause pause);

}  // namespace velquor::files
