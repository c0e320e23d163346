/*
 * Builds the run options and hands them, together with the unchanged arguments, to shell::run,
 * whose result becomes the exit code. Only when VELQUOR_ALLOW_AUTOMATION is defined does it first
 * read the test settings from the environment: an update configuration, the service origin and CA
 * file, dialog answers and a startup probe mode. Otherwise every option keeps its default.
 */
#include <cstdlib>
#include <string_view>

#include "shell/startup/run.hpp"

#ifdef VELQUOR_ALLOW_AUTOMATION
#include <cstdlib>

#include "desktop/lib/update_services.hpp"

namespace {

// The end-to-end test's own feed, key, CA and stand-in program to replace.
void take_test_update_configuration() {
  const char* feed = std::getenv("VELQUOR_TEST_UPDATE_FEED");
  // Without a feed nothing is replaced, even when the key, CA or target variables are set.
  if (feed == nullptr) return;
  velquor::desktop::UpdateConfiguration configuration;
  configuration.endpoints.emplace_back(feed);
  if (const char* key = std::getenv("VELQUOR_TEST_UPDATE_PUBKEY")) configuration.pubkey = key;
  if (const char* ca = std::getenv("VELQUOR_TEST_UPDATE_CA")) configuration.ca_file = ca;
  if (const char* target = std::getenv("VELQUOR_TEST_UPDATE_TARGET")) configuration.installed_executable = target;
  velquor::desktop::set_update_configuration_for_testing(std::move(configuration));
}

}  // namespace
#endif

int main(int argc, char** argv) {
  velquor::shell::RunOptions options;
#ifdef VELQUOR_ALLOW_AUTOMATION
  // The test build only: WebKitWebDriver starts it with --automation.
  for (int i = 1; i < argc; ++i) {
    // The flag is honoured anywhere among the arguments.
    if (std::string_view(argv[i]) == "--automation") options.allow_automation = true;
  }
  take_test_update_configuration();
  // The end-to-end test's stand-in of the Velquor service, trusted through its own test CA.
  if (const char* origin = std::getenv("VELQUOR_E2E_API_ORIGIN")) options.service.api_origin = origin;
  if (const char* ca_file = std::getenv("VELQUOR_E2E_CA_FILE")) options.service.ca_file = ca_file;
  if (const char* answers = std::getenv("VELQUOR_TEST_DIALOG_ANSWERS")) options.dialog_answers = answers;
  // Values other than "1", "ready" and "ready-unprepared" leave the probe at its default.
  if (const char* probe = std::getenv("VELQUOR_STARTUP_PROBE")) {
    const std::string_view mode(probe);
    if (mode == "1") options.startup_probe = velquor::shell::StartupProbe::first_paint;
    if (mode == "ready") options.startup_probe = velquor::shell::StartupProbe::ready;
    if (mode == "ready-unprepared") options.startup_probe = velquor::shell::StartupProbe::ready_unprepared;
  }
#endif
  return velquor::shell::run(argc, argv, options);
}
