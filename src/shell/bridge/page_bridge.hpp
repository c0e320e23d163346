#pragma once
// The bridge between the window's page and the command layer: the injected script, the script
// message handler that answers each invoke, and the channels. Main thread only, except where
// the command layer's answers arrive (they are marshalled back here).

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge/application.hpp"
#include "shell/bridge/page_call.hpp"
#include "shell/bridge/page_channel.hpp"
#include "shell/bridge/reply_responder.hpp"
#include "shell/bridge/start_replies.hpp"

namespace velquor::shell {

class PageBridge final : public ChannelHub, public std::enable_shared_from_this<PageBridge> {
 public:
  // Puts the bridge script and the message handler into the content manager of `view`.
  static std::shared_ptr<PageBridge> install(WebKitUserContentManager* manager, WebKitWebView* view);

  // Calls that arrive before this are held, then dispatched in order: no command runs before
  // the setup hook has built the application.
  void start_dispatching(std::shared_ptr<desktop::Application> application);

  // Runs the page's start-up commands (start_replies.hpp) now, for the first document, so that
  // they run while the web engine starts; their replies go into the bridge script.
  void prepare_start_replies();
  // Calls `serve` once the replies for the document about to be served are in the bridge script
  // (the prepared ones, or a new run's for a later document), at the latest after
  // start_replies_wait_ms with those that came by then.
  void serve_after_start_replies(std::function<void()> serve);

  // A new document was committed in the view; channels of the old one stop receiving.
  void page_committed();

  void deliver(std::uint64_t page, std::uint64_t id, std::uint64_t sequence, const std::string& body) override;

 private:
  struct HeldCall {
    PageCall call;
    std::unique_ptr<ReplySink> sink;
    std::uint64_t page;
  };

  struct StartRun;

  PageBridge(WebKitUserContentManager* manager, WebKitWebView* view) : manager_(manager), view_(view) {}
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void dispatch(PageCall call, std::unique_ptr<ReplySink> sink, std::uint64_t page);
  std::shared_ptr<StartRun> start_run();
  void send_start_call(std::string_view command, std::function<void(std::optional<PreparedReply>)> done);
  void finish_start(StartRun& run);

  WebKitUserContentManager* manager_;  // the view holds it for as long as the bridge lives
  WebKitWebView* view_;
  std::shared_ptr<desktop::Application> application_;
  std::vector<HeldCall> held_;
  std::shared_ptr<StartRun> early_;
  std::uint64_t page_ = 0;
};

}  // namespace velquor::shell
