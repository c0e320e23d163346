#pragma once
// Start-up: the window first, then the setup hook, then the main loop until the window closes.

#include "desktop/bridge/application.hpp"

namespace velquor::shell {

// The exit code of every start failure; each one prints "Velquor could not start: <why>" on
// the standard error stream, writes no file and shows no dialog.
inline constexpr int start_failure_exit_code = 101;

struct RunOptions {
  // A test build of the executable only: lets WebKitWebDriver drive the window.
  bool allow_automation = false;
  // A test build only: the Velquor service's stand-in and the CA it is trusted through.
  desktop::ServiceOverrides service;
};

// Returns only when the start fails (with start_failure_exit_code). Closing the window ends the
// process from within the main loop, with exit code 0, without waiting for commands still
// running: they hold nothing that a restart would miss.
int run(int& argc, char**& argv, const RunOptions& options);

}  // namespace velquor::shell
