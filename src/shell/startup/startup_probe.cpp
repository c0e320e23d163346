#include "shell/startup/startup_probe.hpp"

#include <cstdio>
#include <cstdlib>

namespace velquor::shell {

namespace {

void on_painted(GObject*, GAsyncResult*, gpointer) {
  std::fputs("first-paint\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

// Prints "ready <first paint> <drawn>": milliseconds since the page's navigation start at which
// the first frame was painted and at which the front end had drawn its page after its start-up.
void on_ready(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    std::fprintf(stderr, "startup probe: %s\n", error != nullptr ? error->message : "no result");
    std::_Exit(1);
  }
  char* text = jsc_value_to_string(value);
  std::printf("ready %s\n", text);
  std::fflush(stdout);
  std::_Exit(0);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer ready) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (ready != nullptr) {
    // The front end marks its root once its start-up has ended; two frames later it is drawn.
    constexpr const char* body =
        "return new Promise(done => { const check = () => document.getElementById('root')?.dataset.ready === 'true'"
        " ? requestAnimationFrame(() => requestAnimationFrame(() => { const paint = performance.getEntriesByType('paint')"
        ".find(e => e.name === 'first-paint' || e.name === 'first-contentful-paint');"
        " done(`${Math.round(paint ? paint.startTime : 0)} ${Math.round(performance.now())}`); }))"
        " : setTimeout(check, 2); check(); });";
    webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, on_ready,
                                                   nullptr);
    return;
  }
  // Two animation frames after the load: the first frame of the rendered page has been painted.
  constexpr const char* body =
      "return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));";
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, on_painted,
                                                 nullptr);
}

}  // namespace

void arm_startup_probe(WebKitWebView* view, StartupProbe probe) {
  if (probe == StartupProbe::none) return;
  const bool ready = probe == StartupProbe::ready || probe == StartupProbe::ready_unprepared;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), ready ? view : nullptr);
}

}  // namespace velquor::shell
