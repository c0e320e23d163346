#include "shell/bridge/start_replies.hpp"

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "shell/bridge/bridge_script.hpp"

namespace velquor::shell {

json::Value start_call_arguments(std::string_view request_id) {
  json::Object request;
  request.emplace("requestId", json::Value(request_id));
  request.emplace("payload", json::Value(json::Object{}));
  json::Object arguments;
  arguments.emplace("request", json::Value(std::move(request)));
  return json::Value(std::move(arguments));
}

bool scans_at_start(std::string_view bootstrap_reply) {
  const auto envelope = json::read(bootstrap_reply);
  if (!envelope || !envelope->is_object()) return false;
  const json::Value* ok = envelope->find("ok");
  if (ok == nullptr || !ok->is_bool() || !ok->as_bool()) return false;
  const json::Value* data = envelope->find("data");
  const json::Value* settings = data != nullptr && data->is_object() ? data->find("settings") : nullptr;
  const json::Value* scan = settings != nullptr && settings->is_object() ? settings->find("scanOnStartup") : nullptr;
  return scan != nullptr && scan->is_bool() && scan->as_bool();
}

std::string bridge_script_with(std::span<const PreparedReply> replies) {
  std::string script(bridge_script());
  if (replies.empty()) return script;
  // The envelopes go in as written; only the request around each is built here.
  std::string table = "{";
  for (const auto& reply : replies) {
    if (table.size() > 1) table += ',';
    json::write_string(table, reply.command);
    table += R"(:{"request":{"requestId":)";
    json::write_string(table, reply.request_id);
    table += R"(,"payload":{}},"reply":)";
    table += reply.reply_json;
    table += '}';
  }
  table += '}';
  // A JSON string is a valid script string; the bridge parses it (a "__proto__" key in a reply
  // stays a plain key that way).
  std::string prelude = "Object.defineProperty(window, \"";
  prelude += prepared_replies_property;
  prelude += "\", { value: ";
  json::write_string(prelude, table);
  prelude += ", configurable: true });\n";
  return prelude + script;
}

}  // namespace velquor::shell
