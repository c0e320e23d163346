#pragma once
// The application's one window: a GTK window labelled "main" holding the web view that shows the
// embedded page, with the bridge in place and everything else locked down.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/bridge/page_bridge.hpp"

namespace velquor::shell {

struct WindowOptions {
  // Only a test build of the executable may set this: it lets WebKitWebDriver drive the view.
  bool allow_automation = false;
  // The page's document waits for the replies to its start-up commands (start_replies.hpp); only
  // the test build's start-up measurement turns this off, for its reference.
  bool prepare_start_replies = true;
};

struct MainWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<PageBridge> bridge;
};

// Creates and shows the window and starts loading the page. Closing the window ends the main
// loop.
MainWindow create_main_window(const WindowOptions& options);

}  // namespace velquor::shell
