#pragma once
// The start-up measurement the test build can be asked for (see StartupProbe).

#include <webkit2/webkit2.h>

#include "shell/startup/run.hpp"

namespace velquor::shell {

void arm_startup_probe(WebKitWebView* view, StartupProbe probe);

}  // namespace velquor::shell
