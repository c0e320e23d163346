#include <string_view>

#include "shell/run.hpp"

int main(int argc, char** argv) {
  velquor::shell::RunOptions options;
#ifdef VELQUOR_ALLOW_AUTOMATION
  // The test build only: WebKitWebDriver starts it with --automation.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.allow_automation = true;
  }
#endif
  return velquor::shell::run(argc, argv, options);
}
