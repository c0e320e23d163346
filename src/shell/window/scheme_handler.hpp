#pragma once
// Serves the app origin's custom scheme from the embedded assets.

#include <webkit2/webkit2.h>

namespace velquor::shell {

// Registers the scheme on the context, marked secure (so the page is a secure context) and
// CORS-enabled (so its module script with `crossorigin` loads).
void register_app_scheme(WebKitWebContext* context);

}  // namespace velquor::shell
