#pragma once
// Start-up: the window first, then the setup hook, then the main loop until the window closes.

#include <string>

#include "desktop/bridge/application.hpp"

namespace velquor::shell {

// The exit code of every start failure; each one prints "Velquor could not start: <why>" on
// the standard error stream, writes no file and shows no dialog.
inline constexpr int start_failure_exit_code = 101;

// Start-up measurement (bench/startup.sh, bench/frontend.sh), in the test build only: print
// "first-paint" once the page has painted its first frame, or "ready <first paint ms> <drawn ms>"
// once the front end has drawn its page after its start-up, then exit with code 0.
// ready_unprepared is `ready` with a page that sends its start-up commands itself (the shell
// prepares no replies): the drawing of an empty page first, as the reference.
enum class StartupProbe { none, first_paint, ready, ready_unprepared };

struct RunOptions {
  // A test build of the executable only: lets WebKitWebDriver drive the window.
  bool allow_automation = false;
  // A test build only: the Velquor service's stand-in and the CA it is trusted through.
  desktop::ServiceOverrides service;
  StartupProbe startup_probe = StartupProbe::none;
  // A test build driven by automation only: the file that answers dialogs instead of showing them.
  std::string dialog_answers;
};

// Returns only when the start fails (with start_failure_exit_code). Closing the window ends the
// process from within the main loop, with exit code 0, without waiting for commands still
// running: they hold nothing that a restart would miss.
int run(int& argc, char**& argv, const RunOptions& options);

}  // namespace velquor::shell
