#pragma once
// A responder that records the one answer of a call, and invocations built from JSON text.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "core/json/reader.hpp"
#include "desktop/bridge/invocation.hpp"

namespace velquor::desktop::testing {

struct Answer {
  bool resolved = false;  // false: a rejected invocation
  std::string text;       // the reply JSON, or the rejection text
};

class RecordingResponder final : public Responder {
 public:
  void resolve(std::string reply_json) override { answer(true, std::move(reply_json)); }
  void reject(std::string message) override { answer(false, std::move(message)); }

  // The answer, waiting up to ten seconds for it.
  Answer wait() {
    if (future_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the call was not answered";
      return Answer{false, "<no answer>"};
    }
    return future_.get();
  }

  bool answered() const { return answers_ > 0; }
  int answer_count() const { return answers_; }

 private:
  void answer(bool resolved, std::string text) {
    if (answers_++ == 0) promise_.set_value(Answer{resolved, std::move(text)});
  }

  std::promise<Answer> promise_;
  std::future<Answer> future_ = promise_.get_future();
  std::atomic<int> answers_{0};
};

// An invocation from the main window whose arguments are the given JSON object text.
inline Invocation make_invocation(std::string_view command, std::string_view arguments_json,
                                  std::shared_ptr<RecordingResponder> responder, std::string window = "main") {
  Invocation invocation;
  invocation.window_label = std::move(window);
  invocation.command = std::string(command);
  auto arguments = json::read(arguments_json);
  EXPECT_TRUE(arguments.has_value()) << arguments_json;
  invocation.arguments = arguments ? std::move(*arguments) : json::Value();
  invocation.responder = std::move(responder);
  return invocation;
}

inline constexpr std::string_view sample_request_id = "0b9f6c2e-3d41-4a5b-9c7d-1e2f3a4b5c6d";

}  // namespace velquor::desktop::testing
