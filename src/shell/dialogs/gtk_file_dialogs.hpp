#pragma once
// The file dialogs of the desktop window: GTK's native file chooser, shown on the main thread
// while the asking job waits. In a test build started for automation, VELQUOR_TEST_DIALOG_ANSWERS
// may name a file that answers every dialog instead (see scripted_file_dialogs).

#include <filesystem>
#include <memory>

#include "desktop/lib/file_dialogs.hpp"

namespace velquor::shell {

std::shared_ptr<desktop::FileDialogs> gtk_file_dialogs();

// Test seam: each dialog reads the answer file whole; its first line is the chosen path, an empty
// or missing file is a cancel. Each dialog's kind, title, filter and suggested name are appended,
// one JSON line per dialog, to the answer file's name with ".log" added, so a test can check what
// would have been shown.
std::shared_ptr<desktop::FileDialogs> scripted_file_dialogs(std::filesystem::path answers);

}  // namespace velquor::shell
