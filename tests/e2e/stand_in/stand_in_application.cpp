// A stand-in command layer for the end-to-end test of channels (velquor_e2e_stand_in): its one
// command, "progress_demo", streams `count` messages ({"step": i}) from two threads at once,
// then answers with its payload. Never shipped.

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/json/writer.hpp"
#include "core/uuid.hpp"
#include "desktop/bridge/application.hpp"

namespace velquor::desktop {

namespace {

// Handles only `progress_demo`, answering each call on its own detached thread.
class StandIn final : public Application {
 public:
  // Returns false for any other command. Otherwise it moves the invocation into a detached thread,
  // so this call returns at once and the responder is answered later from that thread.
  bool dispatch_command(Invocation invocation) override {
    if (invocation.command != "progress_demo") return false;
    std::thread([invocation = std::move(invocation)] { answer(invocation); }).detach();
    return true;
  }

 private:
  // Rejects the call outright when `request.requestId` is missing or not a string. Otherwise it
  // always resolves, either with an `INPUT_INVALID` reply or with progress steps followed by an
  // `ok` reply.
  static void answer(const Invocation& invocation) {
    const auto* arguments = std::get_if<json::Value>(&invocation.arguments);
    const auto* request = arguments != nullptr ? arguments->find("request") : nullptr;
    const auto* id = request != nullptr ? request->find("requestId") : nullptr;
    if (id == nullptr || !id->is_string()) {
      invocation.responder->reject("invalid args `request` for command `" + invocation.command + "`");
      return;
    }
    std::string reply;
    // Calls from any window but `main`, or with an id that isn't UUID text, get `ok:false`; the id
    // is still echoed back, escaped by `write_string`.
    if (invocation.window_label != "main" || !is_uuid_text(id->as_string())) {
      reply = "{\"ok\":false,\"requestId\":";
      json::write_string(reply, id->as_string());
      reply += ",\"error\":{\"code\":\"INPUT_INVALID\",\"message\":\"请求无效。\",\"retryable\":false}}";
      invocation.responder->resolve(reply);
      return;
    }
    {
      const auto* progress = arguments->find("onProgress");
      // Without `onProgress`, or when it resolves to no channel, `send_some` returns at once; no
      // steps are sent, but the reply still comes.
      auto channel = progress != nullptr ? invocation.resolve_channel(*progress) : nullptr;
      const auto* payload = request->find("payload");
      const auto* count = payload != nullptr ? payload->find("count") : nullptr;
      // Defaults to 3 when `count` is absent or not a number; for example, `count` 5 sends steps 0
      // to 4.
      const int total = count != nullptr && count->is_number() ? std::stoi(count->number_text()) : 3;
      // Two senders share the numbering; the page must still see 0, 1, 2, ... in order.
      std::mutex order;
      int next = 0;
      auto send_some = [&] {
        for (;;) {
          // The lock covers both the increment and the send, so a thread can't send a later step
          // before an earlier one; with `count` 3, the steps 0, 1, 2 may come from either thread
          // but arrive in order.
          std::lock_guard lock(order);
          if (!channel || next >= total) return;
          (void)channel->send("{\"step\":" + std::to_string(next++) + "}");
        }
      };
      // `order` and `next` are locals captured by reference, so `other` is joined before the block
      // ends; the join also puts every step before the reply.
      std::thread other(send_some);
      send_some();
      other.join();
    }
    // Echoes the payload in compact form, or `null` when there is none.
    reply = "{\"ok\":true,\"requestId\":";
    json::write_string(reply, id->as_string());
    reply += ",\"data\":";
    const auto* payload = request->find("payload");
    reply += payload != nullptr ? json::to_compact(*payload) : "null";
    reply += '}';
    invocation.responder->resolve(reply);
  }
};

}  // namespace

// Creates the data folder and its parents first; if that fails, it returns a retryable
// `METADATA_UNAVAILABLE` error. The file dialogs and overrides are not used.
Result<std::shared_ptr<Application>> setup_app(const std::filesystem::path& data_dir, std::shared_ptr<FileDialogs>,
                                               const ServiceOverrides&) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return fail("METADATA_UNAVAILABLE", "无法读写应用设置，请检查应用数据目录权限。", true);
  return std::make_shared<StandIn>();
}

}  // namespace velquor::desktop
