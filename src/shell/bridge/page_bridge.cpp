/*
 * Connects the page's script messages to the command layer. Each message is parsed into a
 * PageCall, wrapped with a sink that answers WebKit, and either dispatched to the Application or
 * held until start_dispatching supplies it. Start-up runs send the bootstrap command, then the
 * scan commands if the bootstrap reply asks for them, collect the replies in a StartRun, and
 * rewrite the bridge script with them before the waiting serve callback runs. The page_ counter
 * tags channels so that deliveries for an older document are dropped.
 */
#include "shell/bridge/page_bridge.hpp"

#include <utility>

#include "core/uuid.hpp"
#include "platform/random.hpp"
#include "shell/app_identity.hpp"
#include "shell/bridge/bridge_script.hpp"

namespace velquor::shell {

namespace {

// Replies travel as the envelope's JSON text; the bridge script parses it for the page.
class ScriptReplySink final : public ReplySink {
 public:
  // The reply is referenced here and released in the destructor; copying is deleted so each
  // reference is released once.
  explicit ScriptReplySink(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~ScriptReplySink() override { webkit_script_message_reply_unref(reply_); }
  ScriptReplySink(const ScriptReplySink&) = delete;
  ScriptReplySink& operator=(const ScriptReplySink&) = delete;

  void return_reply(const std::string& reply_json) override {
    // The string is built in a private context and handed to WebKit, then this side's reference is
    // dropped.
    JSCValue* value = jsc_value_new_string(reply_context(), reply_json.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void return_rejection(const std::string& message) override {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
  }

 private:
  // Values handed back are copied out of this context into the page's.
  static JSCContext* reply_context() {
    // Created once on first use and kept for the whole process, shared by every reply.
    static JSCContext* context = jsc_context_new();
    return context;
  }

  WebKitScriptMessageReply* reply_;
};

// A start-up call's answer, kept for the page instead of handed to it.
class CollectingSink final : public ReplySink {
 public:
  explicit CollectingSink(std::function<void(std::optional<std::string>)> done) : done_(std::move(done)) {}
  void return_reply(const std::string& reply_json) override { done_(reply_json); }
  // A rejected start-up call yields nullopt, so the run simply has no reply for it.
  void return_rejection(const std::string&) override { done_(std::nullopt); }

 private:
  std::function<void(std::optional<std::string>)> done_;
};

void add_bridge_script(WebKitUserContentManager* manager, const std::string& script) {
  // Injected into the top frame only, at document start, so it runs before the page's own scripts.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
}

}  // namespace

// waiting counts scan calls still outstanding; timer is the GLib source id of the wait, or 0 when
// none is pending.
struct PageBridge::StartRun {
  std::vector<PreparedReply> replies;
  std::size_t waiting = 0;
  bool finished = false;         // its replies are in the bridge script
  std::function<void()> ready;   // the page's document, once it waits for this run
  guint timer = 0;
};

std::shared_ptr<PageBridge> PageBridge::install(WebKitUserContentManager* manager, WebKitWebView* view) {
  // The constructor is private, so make_shared cannot reach it; a shared_ptr owner is needed for
  // shared_from_this.
  std::shared_ptr<PageBridge> bridge(new PageBridge(manager, view));
  add_bridge_script(manager, std::string(bridge_script()));

  const std::string name(bridge_handler_name);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + name;
  // The window and its bridge live until the process ends, so the raw pointer stays valid.
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), bridge.get());
  return bridge;
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self_pointer) {
  auto* self = static_cast<PageBridge*>(self_pointer);
  // The sink is made first so that every branch below answers the page, even when the message is
  // unreadable.
  auto sink = std::make_unique<ScriptReplySink>(reply);
  if (!jsc_value_is_string(value)) {
    sink->return_rejection("the bridge message could not be read");
    return TRUE;
  }
  // jsc_value_to_string returns a new string, freed right after parsing.
  gchar* text = jsc_value_to_string(value);
  auto call = read_page_call(text);
  g_free(text);
  if (!call) {
    sink->return_rejection(call.error());
    return TRUE;
  }
  if (!self->application_) {
    // A held call keeps the page number current on arrival, so its channels stay tied to the
    // document that made it.
    self->held_.push_back(HeldCall{std::move(*call), std::move(sink), self->page_});
    return TRUE;
  }
  self->dispatch(std::move(*call), std::move(sink), self->page_);
  return TRUE;
}

void PageBridge::start_dispatching(std::shared_ptr<desktop::Application> application) {
  application_ = std::move(application);
  // The held list is moved out and the member cleared, leaving it empty and defined before any
  // dispatch runs.
  auto held = std::move(held_);
  held_.clear();
  for (auto& item : held) dispatch(std::move(item.call), std::move(item.sink), item.page);
}

void PageBridge::dispatch(PageCall call, std::unique_ptr<ReplySink> sink, std::uint64_t page) {
  auto responder = std::make_shared<ReplyResponder>(std::move(sink));
  desktop::Invocation invocation;
  invocation.window_label = std::string(main_window_label);
  invocation.command = call.command;
  invocation.arguments = std::move(call.arguments);
  invocation.responder = responder;
  // The hub is captured weakly, so a channel argument resolves only while the bridge lives, and
  // only to an id this call listed; the captured page makes later documents ignore its messages.
  invocation.resolve_channel = [hub = std::weak_ptr<ChannelHub>(shared_from_this()), page,
                                ids = std::move(call.channel_ids)](
                                   const json::Value& value) -> std::shared_ptr<contract::ProgressChannel> {
    auto alive = hub.lock();
    const auto id = named_channel(value, ids);
    if (!alive || !id) return nullptr;
    return std::make_shared<PageChannel>(std::move(alive), page, *id);
  };
  // The same responder answers a command that is not found, so the page still gets a rejection.
  if (!application_->dispatch_command(std::move(invocation))) {
    responder->reject("command " + call.command + " not found");
  }
}

void PageBridge::prepare_start_replies() { early_ = start_run(); }

void PageBridge::serve_after_start_replies(std::function<void()> serve) {
  // The prepared run serves only the first document; each later document starts a new run.
  auto run = std::exchange(early_, nullptr);
  if (!run) run = start_run();
  if (run->finished) {
    serve();
    return;
  }
  run->ready = std::move(serve);
  struct Timer {
    std::shared_ptr<PageBridge> bridge;
    std::shared_ptr<StartRun> run;
  };
  // The Timer holds shared references to the bridge and the run until GLib destroys the source,
  // which deletes it.
  run->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, start_replies_wait_ms,
      [](gpointer data) -> gboolean {
        auto* timer = static_cast<Timer*>(data);
        // Zeroed first, so finish_start does not remove the source that is firing now.
        timer->run->timer = 0;
        timer->bridge->finish_start(*timer->run);
        return G_SOURCE_REMOVE;
      },
      new Timer{shared_from_this(), run}, [](gpointer data) { delete static_cast<Timer*>(data); });
}

std::shared_ptr<PageBridge::StartRun> PageBridge::start_run() {
  auto run = std::make_shared<StartRun>();
  send_start_call(start_bootstrap_command, [self = shared_from_this(), run](std::optional<PreparedReply> bootstrap) {
    // A missing bootstrap reply or one that asks for no scan ends the run at once.
    const bool scan = bootstrap && scans_at_start(bootstrap->reply_json);
    if (bootstrap) run->replies.push_back(std::move(*bootstrap));
    if (!scan) {
      self->finish_start(*run);
      return;
    }
    // The count is set before any scan call is sent, so a reply that comes back during the loop
    // cannot bring it to zero early.
    run->waiting = start_scan_commands.size();
    for (const auto command : start_scan_commands) {
      self->send_start_call(command, [self, run](std::optional<PreparedReply> reply) {
        if (reply) run->replies.push_back(std::move(*reply));
        // Failed replies also count down, so the last answer of any kind finishes the run.
        if (--run->waiting == 0) self->finish_start(*run);
      });
    }
  });
  return run;
}

void PageBridge::send_start_call(std::string_view command, std::function<void(std::optional<PreparedReply>)> done) {
  // Each start-up call carries a fresh random UUID as its request id; without randomness the call
  // is reported as failed.
  auto request_id = new_uuid_v4(platform::system_random());
  if (!request_id) {
    done(std::nullopt);
    return;
  }
  PageCall call{std::string(command), start_call_arguments(*request_id), {}};
  auto sink = std::make_unique<CollectingSink>(
      [done = std::move(done), name = call.command, id = *request_id](std::optional<std::string> reply) {
        if (!reply) return done(std::nullopt);
        done(PreparedReply{name, id, std::move(*reply)});
      });
  // Before the application exists, start-up calls are held like page calls and sent by
  // start_dispatching.
  if (!application_) {
    held_.push_back(HeldCall{std::move(call), std::move(sink), page_});
    return;
  }
  dispatch(std::move(call), std::move(sink), page_);
}

void PageBridge::finish_start(StartRun& run) {
  if (run.finished) return;  // the page was served without it; a late reply is of no use
  run.finished = true;
  // If the replies came before the timeout, the pending timer is cancelled.
  if (run.timer != 0) g_source_remove(run.timer);
  run.timer = 0;
  // Every script is removed and the bridge script is added again, now carrying the collected
  // replies, for documents that load from here on.
  webkit_user_content_manager_remove_all_scripts(manager_);
  add_bridge_script(manager_, bridge_script_with(run.replies));
  // ready is cleared before it is called, so serve runs at most once.
  if (run.ready) std::exchange(run.ready, nullptr)();
}

void PageBridge::page_committed() { ++page_; }

void PageBridge::deliver(std::uint64_t page, std::uint64_t id, std::uint64_t sequence, const std::string& body) {
  // A message for an older document is dropped; page_ rises with each commit.
  if (page != page_) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "id", "t", static_cast<guint64>(id));
  g_variant_dict_insert(&arguments, "seq", "t", static_cast<guint64>(sequence));
  g_variant_dict_insert(&arguments, "body", "s", body.c_str());
  const std::string function_body(channel_delivery_body);
  // The call is made without a completion callback, so the script's result and any error are
  // ignored.
  webkit_web_view_call_async_javascript_function(view_, function_body.c_str(), static_cast<gssize>(function_body.size()),
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

}  // namespace velquor::shell
