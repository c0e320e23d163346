#pragma once
// Serves the app origin's custom scheme from the embedded assets.

#include <webkit2/webkit2.h>

#include <functional>

namespace velquor::shell {

// Runs before the page's document is answered and calls `serve` (on the main thread) once it may
// be: the bridge puts the page's start-up replies in place first.
using PageGate = std::function<void(std::function<void()> serve)>;

// Registers the scheme on the context, marked secure (so the page is a secure context) and
// CORS-enabled (so its module script with `crossorigin` loads). Without a gate every request is
// answered at once.
void register_app_scheme(WebKitWebContext* context, PageGate before_page = {});

}  // namespace velquor::shell
