/*
 * Prints "first-paint" and exits with 0 once the page has painted, but only when
 * VELQUOR_STARTUP_PROBE is exactly "1". On load finish, the handler runs a script that resolves
 * after two animation frames, and on_painted runs when that call completes.
 */
#include "shell/startup_probe.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velquor::shell {

namespace {

void on_painted(GObject*, GAsyncResult*, gpointer) {
  std::fputs("first-paint\n", stdout);
  std::fflush(stdout);
  // _Exit skips all cleanup, so stdout is flushed first or the line could be lost.
  std::_Exit(0);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Two animation frames after the load: the first frame of the rendered page has been painted.
  constexpr const char* body =
      "return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));";
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, on_painted,
                                                 nullptr);
}

}  // namespace

void arm_startup_probe(WebKitWebView* view) {
  const char* probe = std::getenv("VELQUOR_STARTUP_PROBE");
  // An unset variable, or any other value, leaves the probe unarmed and the window runs normally.
  if (probe == nullptr || std::strcmp(probe, "1") != 0) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace velquor::shell
