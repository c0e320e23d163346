#include <cstdlib>
#include <string_view>

#include "shell/run.hpp"

int main(int argc, char** argv) {
  velquor::shell::RunOptions options;
#ifdef VELQUOR_ALLOW_AUTOMATION
  // The test build only: WebKitWebDriver starts it with --automation.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.allow_automation = true;
  }
  // The end-to-end test's stand-in of the Velquor service, trusted through its own test CA.
  if (const char* origin = std::getenv("VELQUOR_E2E_API_ORIGIN")) options.service.api_origin = origin;
  if (const char* ca_file = std::getenv("VELQUOR_E2E_CA_FILE")) options.service.ca_file = ca_file;
#endif
  return velquor::shell::run(argc, argv, options);
}
