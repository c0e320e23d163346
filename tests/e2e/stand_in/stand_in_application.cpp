// A stand-in command layer for working on the shell alone (cmake -DVELQUOR_E2E_STAND_IN=ON):
// "echo" answers its payload, "progress_demo" streams three messages first. Never shipped.

#include <filesystem>
#include <thread>

#include "core/json/writer.hpp"
#include "core/uuid.hpp"
#include "desktop/bridge/application.hpp"

namespace velquor::desktop {

namespace {

class StandIn final : public Application {
 public:
  bool dispatch_command(Invocation invocation) override {
    if (invocation.command != "echo" && invocation.command != "progress_demo") return false;
    std::thread([invocation = std::move(invocation)] { answer(invocation); }).detach();
    return true;
  }

 private:
  static void answer(const Invocation& invocation) {
    const auto* arguments = std::get_if<json::Value>(&invocation.arguments);
    const auto* request = arguments != nullptr ? arguments->find("request") : nullptr;
    const auto* id = request != nullptr ? request->find("requestId") : nullptr;
    if (id == nullptr || !id->is_string()) {
      invocation.responder->reject("invalid args `request` for command `" + invocation.command + "`");
      return;
    }
    std::string reply;
    if (invocation.window_label != "main" || !is_uuid_text(id->as_string())) {
      reply = "{\"ok\":false,\"requestId\":";
      json::write_string(reply, id->as_string());
      reply += ",\"error\":{\"code\":\"INPUT_INVALID\",\"message\":\"请求无效。\",\"retryable\":false}}";
      invocation.responder->resolve(reply);
      return;
    }
    if (invocation.command == "progress_demo") {
      const auto* progress = arguments->find("onProgress");
      auto channel = progress != nullptr ? invocation.resolve_channel(*progress) : nullptr;
      for (int i = 0; channel && i < 3; ++i) (void)channel->send("{\"step\":" + std::to_string(i) + "}");
    }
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

Result<std::shared_ptr<Application>> setup_app(const std::filesystem::path& data_dir) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return fail("METADATA_UNAVAILABLE", "无法读写应用设置，请检查应用数据目录权限。", true);
  return std::make_shared<StandIn>();
}

}  // namespace velquor::desktop
