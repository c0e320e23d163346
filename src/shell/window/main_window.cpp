/*
 * Builds the application's window. It creates an ephemeral WebKit context and a view with
 * locked-down settings, installs the page bridge on the view's content manager, and registers the
 * app scheme with an optional gate that holds back the page's document until the bridge's start-up
 * replies are ready. It also attaches handlers that refuse navigation off the app origin, new
 * windows, permissions, file choosers, printing and downloads. create_main_window does these steps
 * in order, packs the view into a GTK toplevel whose destroy ends the main loop, then starts
 * loading the start page and shows the window. Only with WindowOptions::allow_automation is a
 * WebDriver session let in, and it is handed this same view.
 */
#include "shell/window/main_window.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/environment.hpp"
#include "platform/render_devices.hpp"
#include "shell/app_identity.hpp"
#include "shell/app_origin.hpp"
#include "shell/window/rendering_policy.hpp"
#include "shell/window/scheme_handler.hpp"
#include "shell/window/window_icon.hpp"

namespace velquor::shell {

namespace {

// The page may move within its own origin only, and never opens a window.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Returning TRUE tells WebKit this handler has made the decision; returning FALSE for the other
  // decision types leaves them to WebKit's default handling.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request with no URI is ignored like any URI that is_app_uri rejects, so the view stays
      // on its current page.
      if (uri != nullptr && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    // Ignoring every new-window action means no second view is ever created from the page.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Geolocation, notifications, media devices and the like: the page gets none of them.
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// The page reaches files only through the application's commands: no file chooser of its own,
// no downloads into the user's folders, no printing.
gboolean refuse_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

// Connected on the context rather than the view, so it cancels any download the context starts.
void cancel_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// Returning TRUE without running the operation keeps WebKit from its default print handling, so
// print requests from the page do nothing.
gboolean refuse_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// Only the committed stage is forwarded, the point where the new document has replaced the old
// one; bridge is the PageBridge pointer given when the signal was connected.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer bridge) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(bridge)->page_committed();
}

// Only logs the cause; the view is not reloaded here.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "Velquor: the page's web process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory or terminated");
}

// Returns a new settings object whose reference the caller owns; test_build is the automation
// flag, and it only widens console output and keeps WebKit's compositing default.
WebKitSettings* locked_settings(bool test_build) {
  WebKitSettings* settings = webkit_settings_new();
#ifdef NDEBUG
  // NDEBUG decides developer_build: release builds get no inspector and no console output on
  // stdout unless test_build is set.
  const bool developer_build = false;
#else
  const bool developer_build = true;
#endif
  webkit_settings_set_enable_developer_extras(settings, developer_build ? TRUE : FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, developer_build || test_build ? TRUE : FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // A window driven by WebDriver keeps WebKit's default: its screenshots stall after a while
  // without compositing (WebKitGTK 2.50 under Xvfb).
  if (!test_build && !has_hardware_rendering(platform::render_devices(), platform::read_environment_variable)) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

// A WebDriver request for a new view gets the existing main view, so the driver controls this one
// window instead of opening another.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  // The session is given the product name and the three version parts; the local reference to info
  // is dropped once it is handed over.
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(product_name);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, product_version_parts[0], product_version_parts[1],
                                      product_version_parts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

}  // namespace

// Order matters: the bridge must exist before the gate that captures it, and the scheme handler
// and signals must be in place before the first load.
MainWindow create_main_window(const WindowOptions& options) {
  MainWindow main;
  // Nothing of the page is kept on disk: no cache, no storage, no cookies between runs.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (options.allow_automation) webkit_web_context_set_automation_allowed(context, TRUE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = locked_settings(options.allow_automation);
  // Built with g_object_new so the web context, user content manager and
  // is-controlled-by-automation, all construct-only properties, are set at creation.
  main.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                           "user-content-manager", content, "is-controlled-by-automation",
                                           options.allow_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  main.bridge = PageBridge::install(content, main.view);
  g_object_unref(content);
  // Left empty when prepare_start_replies is false, which makes register_app_scheme answer every
  // request at once.
  PageGate gate;
  if (options.prepare_start_replies) {
    main.bridge->prepare_start_replies();  // held until the setup hook has run, then dispatched
    // The gate holds only a weak_ptr, so it does not keep the bridge alive; once the bridge is
    // gone, the document is served without waiting.
    gate = [bridge = std::weak_ptr<PageBridge>(main.bridge)](std::function<void()> serve) {
      if (auto alive = bridge.lock()) {
        alive->serve_after_start_replies(std::move(serve));
      } else {
        serve();
      }
    };
  }
  register_app_scheme(context, std::move(gate));
  // Only with automation allowed is a started session pointed at this view.
  if (options.allow_automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), main.view);

  g_signal_connect(main.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(main.view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  g_signal_connect(main.view, "run-file-chooser", G_CALLBACK(refuse_file_chooser), nullptr);
  g_signal_connect(main.view, "print", G_CALLBACK(refuse_print), nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(cancel_download), nullptr);
  // The raw bridge pointer is valid only while some owner, such as MainWindow's shared_ptr, keeps
  // the bridge alive.
  g_signal_connect(main.view, "load-changed", G_CALLBACK(on_load_changed), main.bridge.get());
  g_signal_connect(main.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

  // The drawn pixbuf becomes the default icon for windows without one of their own; the local
  // reference is then dropped.
  GdkPixbuf* icon = draw_window_icon();
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  main.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string label(main_window_label);
  const std::string title(main_window_title);
  // The same label serves as both the widget name and the window role.
  gtk_widget_set_name(main.window, label.c_str());
  gtk_window_set_role(GTK_WINDOW(main.window), label.c_str());
  gtk_window_set_title(GTK_WINDOW(main.window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(main.window), main_window_width, main_window_height);
  // Zero-initialised so only min_width and min_height carry values; GDK_HINT_MIN_SIZE tells GTK to
  // read just those.
  GdkGeometry minimum{};
  minimum.min_width = main_window_min_width;
  minimum.min_height = main_window_min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(main.window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(main.window), GTK_WIDGET(main.view));
  // Closing the window quits gtk_main, which ends the program's main loop.
  g_signal_connect(main.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  const std::string start(start_page_uri);
  // The start page goes through the scheme handler and policy handlers set up above; loading
  // starts before the window is shown.
  webkit_web_view_load_uri(main.view, start.c_str());
  gtk_widget_show_all(main.window);
  g_object_unref(context);  // the view holds it
  return main;
}

}  // namespace velquor::shell
