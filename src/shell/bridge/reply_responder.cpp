/*
 * Hands each call's single answer to the page: resolve, reject and the destructor each take the
 * sink out under the mutex, so only the first of them finds it, and post the matching sink call to
 * the main thread, where the posted task keeps the sink alive.
 */
#include "shell/bridge/reply_responder.hpp"

#include "shell/bridge/main_thread.hpp"

namespace velquor::shell {

ReplyResponder::ReplyResponder(std::unique_ptr<ReplySink> sink) : sink_(std::move(sink)) {}

ReplyResponder::~ReplyResponder() {
  if (auto sink = take_sink()) {
    post_to_main_thread([sink] { sink->return_rejection("the command ended without an answer"); });
  }
}

std::shared_ptr<ReplySink> ReplyResponder::take_sink() {
  std::lock_guard lock(mutex_);
  // Moving out leaves sink_ empty, so every later take returns an empty pointer and its caller
  // does nothing.
  return std::shared_ptr<ReplySink>(std::move(sink_));
}

void ReplyResponder::resolve(std::string reply_json) {
  if (auto sink = take_sink()) {
    post_to_main_thread([sink, reply = std::move(reply_json)] { sink->return_reply(reply); });
  }
}

void ReplyResponder::reject(std::string message) {
  if (auto sink = take_sink()) {
    post_to_main_thread([sink, text = std::move(message)] { sink->return_rejection(text); });
  }
}

}  // namespace velquor::shell
