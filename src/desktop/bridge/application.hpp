#pragma once
// The command layer as the shell sees it: built once by the setup hook, then handed every call.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "desktop/bridge/invocation.hpp"

namespace velquor::desktop {

class Application {
 public:
  virtual ~Application() = default;
  // Starts the command named by the invocation as its own task and returns at once; false when
  // the name is not a command (the shell then rejects the call itself, naming it).
  virtual bool dispatch_command(Invocation invocation) = 0;
};

// Where the calls to the Velquor service go. The shipped build uses its built-in origin and the
// system's trust store; the end-to-end test build sends them to a stand-in on this machine (what
// the application shows still names the built-in origin).
struct ServiceOverrides {
  std::optional<std::string> api_origin;
  std::optional<std::string> ca_file;
};

class FileDialogs;

// The setup hook: runs once on the main thread after the window exists and before any call is
// dispatched. data_dir is the per-user application data folder (created here when missing); the
// file dialogs are the shell's (none: every dialog counts as cancelled).
Result<std::shared_ptr<Application>> setup_app(const std::filesystem::path& data_dir,
                                               std::shared_ptr<FileDialogs> file_dialogs,
                                               const ServiceOverrides& overrides = {});

}  // namespace velquor::desktop
