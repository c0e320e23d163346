#pragma once
// The Responder the shell gives every dispatched call: the command layer answers from any
// thread, and the answer reaches the page on the main thread, exactly once.

#include <memory>
#include <mutex>
#include <string>

#include "desktop/bridge/invocation.hpp"

namespace velquor::shell {

// The page's side of one call. Used on the main thread only.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // The call succeeded; reply_json is the reply envelope, which the page receives parsed.
  virtual void return_reply(const std::string& reply_json) = 0;
  // The shell refused the call: the page's promise is rejected and no envelope arrives.
  virtual void return_rejection(const std::string& message) = 0;
};

class ReplyResponder final : public desktop::Responder {
 public:
  explicit ReplyResponder(std::unique_ptr<ReplySink> sink);
  // A call dropped without an answer is rejected, so the page's promise never hangs.
  ~ReplyResponder() override;

  // The first answer wins; later ones are ignored.
  void resolve(std::string reply_json) override;
  void reject(std::string message) override;

 private:
  std::shared_ptr<ReplySink> take_sink();

  std::mutex mutex_;
  std::unique_ptr<ReplySink> sink_;
};

}  // namespace velquor::shell
