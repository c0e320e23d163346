#pragma once
// The system's open-file and save-file dialogs as the command jobs see them. A dialog blocks its
// pool thread until the user closes it; the shell shows it on the main thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquor::desktop {

struct DialogOptions {
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without the dot
  std::string suggested_name;           // save dialogs only
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen file, or nothing when the user cancelled or no dialog could be shown.
  virtual std::optional<std::filesystem::path> open_dialog_choice(const DialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> save_dialog_choice(const DialogOptions& options) = 0;
};

}  // namespace velquor::desktop
