/*
 * Starts the Linux shell. It initialises GTK, creates the main window and arms the start-up probe,
 * then resolves the data folder and runs the setup hook. It hands the resulting application to the
 * window's bridge and runs the GTK main loop. Every failure before the loop returns through
 * start_failed, and once the loop ends the process exits at once with 0.
 */
#include "shell/startup/run.hpp"

#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app_error.hpp"
#include "desktop/bridge/application.hpp"
#include "platform/build_target.hpp"
#include "platform/environment.hpp"
#include "shell/app_identity.hpp"
#include "shell/data_directory.hpp"
#include "shell/dialogs/gtk_file_dialogs.hpp"
#include "shell/startup/startup_probe.hpp"
#include "shell/window/main_window.hpp"

namespace velquor::shell {

namespace {

std::shared_ptr<desktop::FileDialogs> file_dialogs(const RunOptions& options) {
  // Scripted answers need both automation allowed and a named answer file; otherwise the real GTK
  // chooser is used.
  if (options.allow_automation && !options.dialog_answers.empty()) return scripted_file_dialogs(options.dialog_answers);
  return gtk_file_dialogs();
}

int start_failed(const std::string& why) {
  std::fprintf(stderr, "Velquor could not start: %s\n", why.c_str());
  std::fflush(stderr);
  return start_failure_exit_code;
}

}  // namespace

int run(int& argc, char**& argv, const RunOptions& options) {
  if (!gtk_init_check(&argc, &argv)) return start_failed("the window system is not available (no display?)");
  // GTK took the locale from the environment; numbers are read and written locale-free.
  std::setlocale(LC_NUMERIC, "C");

  MainWindow main = create_main_window(WindowOptions{
      .allow_automation = options.allow_automation,
      .prepare_start_replies = options.startup_probe != StartupProbe::ready_unprepared,
  });
  arm_startup_probe(main.view, options.startup_probe);

  // The setup hook runs once the window exists; the page may already call, and its calls wait.
  const auto data_dir =
      application_data_directory(platform::build_os, app_identifier, platform::read_environment_variable);
  if (!data_dir) return start_failed("the setup hook failed: " + data_dir.error());
  auto application = desktop::setup_app(*data_dir, file_dialogs(options), options.service);
  if (!application) return start_failed("the setup hook failed: " + display_text(application.error()));
  // Dispatching starts only after the setup hook has succeeded; calls the page made before this
  // wait.
  main.bridge->start_dispatching(std::move(*application));

  gtk_main();
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers, hence the flush of every stream just before it.
  std::_Exit(0);
}

}  // namespace velquor::shell
