#pragma once
// The bridge between the window's page and the command layer: the injected script, the script
// message handler that answers each invoke, and the channels. Main thread only, except where
// the command layer's answers arrive (they are marshalled back here).

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/bridge/application.hpp"
#include "shell/bridge/page_call.hpp"
#include "shell/bridge/page_channel.hpp"
#include "shell/bridge/reply_responder.hpp"

namespace velquor::shell {

class PageBridge final : public ChannelHub, public std::enable_shared_from_this<PageBridge> {
 public:
  // Puts the bridge script and the message handler into the content manager of `view`.
  static std::shared_ptr<PageBridge> install(WebKitUserContentManager* manager, WebKitWebView* view);

  // Calls that arrive before this are held, then dispatched in order: no command runs before
  // the setup hook has built the application.
  void start_dispatching(std::shared_ptr<desktop::Application> application);

  // A new document was committed in the view; channels of the old one stop receiving.
  void page_committed();

  void deliver(std::uint64_t page, std::uint64_t id, std::uint64_t sequence, const std::string& body) override;

 private:
  struct HeldCall {
    PageCall call;
    std::unique_ptr<ReplySink> sink;
    std::uint64_t page;
  };

  explicit PageBridge(WebKitWebView* view) : view_(view) {}
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void dispatch(PageCall call, std::unique_ptr<ReplySink> sink, std::uint64_t page);

  WebKitWebView* view_;
  std::shared_ptr<desktop::Application> application_;
  std::vector<HeldCall> held_;
  std::uint64_t page_ = 0;
};

}  // namespace velquor::shell
