#pragma once
// Start-up measurement for bench/startup.sh: with VELQUOR_STARTUP_PROBE=1 in the environment the
// executable prints "first-paint" on the standard output once the page has painted its first
// frame, then exits with code 0. With VELQUOR_STARTUP_PROBE=ready it waits until the front end has
// drawn its page after its start-up and prints "ready <first paint ms> <drawn ms>" instead.

#include <webkit2/webkit2.h>

namespace velquor::shell {

void arm_startup_probe(WebKitWebView* view);

}  // namespace velquor::shell
