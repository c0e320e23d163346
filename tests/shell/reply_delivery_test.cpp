// The answers of the command layer reach the page on the main thread: once per call, in order
// per channel, from whatever thread they were given.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/bridge/page_channel.hpp"
#include "shell/bridge/reply_responder.hpp"

namespace velquor::shell {
namespace {

// Runs the default main context, as the shell's main loop does, until done() or a time limit.
bool run_main_loop_until(const std::function<bool()>& done) {
  // A ten-second limit keeps a missing answer from hanging the test; the caller then sees false.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes the iteration return at once when nothing is ready, so done() is checked again;
    // the short sleep keeps the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Answers are written from whichever thread the sink runs on, so all three lists sit behind one
// mutex; threads records, for each answer, the thread it arrived on.
struct Answers {
  std::mutex mutex;
  std::vector<std::string> replies;
  std::vector<std::string> rejections;
  std::vector<std::thread::id> threads;
  std::size_t count() {
    std::lock_guard lock(mutex);
    return replies.size() + rejections.size();
  }
};

// A ReplySink that records every reply or rejection together with the calling thread, so tests can
// check both what arrived and where.
class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Answers& answers) : answers_(answers) {}
  void return_reply(const std::string& reply_json) override {
    std::lock_guard lock(answers_.mutex);
    answers_.replies.push_back(reply_json);
    answers_.threads.push_back(std::this_thread::get_id());
  }
  void return_rejection(const std::string& message) override {
    std::lock_guard lock(answers_.mutex);
    answers_.rejections.push_back(message);
    answers_.threads.push_back(std::this_thread::get_id());
  }

 private:
  Answers& answers_;
};

TEST(ReplyResponder, AnswerFromAWorkerArrivesOnceOnTheMainThread) {
  Answers answers;
  auto responder = std::make_shared<ReplyResponder>(std::make_unique<RecordingSink>(answers));
  std::thread worker([responder] {
    // Only the first answer counts; the reject and the second resolve after it must be dropped.
    responder->resolve(R"({"ok":true,"requestId":"a","data":null})");
    responder->reject("too late");
    responder->resolve("also too late");
  });
  worker.join();
  // The test drops its own reference before running the loop, so delivery cannot depend on the
  // test keeping the responder alive.
  responder.reset();
  ASSERT_TRUE(run_main_loop_until([&] { return answers.count() >= 1; }));
  // Draining every pending source lets any late, wrongly queued answer show up before the checks.
  run_main_loop_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(answers.replies, std::vector<std::string>{R"({"ok":true,"requestId":"a","data":null})"});
  EXPECT_TRUE(answers.rejections.empty());
  // Exactly one entry, and it is the main thread's, though resolve ran on the worker.
  EXPECT_EQ(answers.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(ReplyResponder, AnswerGivenOnTheMainThreadWaitsForTheLoop) {
  Answers answers;
  ReplyResponder responder(std::make_unique<RecordingSink>(answers));
  responder.reject("command nope not found");
  EXPECT_EQ(answers.count(), 0u) << "never answered inside the caller's own frame";
  ASSERT_TRUE(run_main_loop_until([&] { return answers.count() == 1; }));
  EXPECT_EQ(answers.rejections, std::vector<std::string>{"command nope not found"});
}

TEST(ReplyResponder, CallDroppedWithoutAnswerIsRejected) {
  Answers answers;
  // The responder is destroyed on a worker without any answer; the resulting rejection must still
  // arrive exactly once, on the main thread.
  std::thread([&] { ReplyResponder responder(std::make_unique<RecordingSink>(answers)); }).join();
  ASSERT_TRUE(run_main_loop_until([&] { return answers.count() == 1; }));
  EXPECT_TRUE(answers.replies.empty());
  ASSERT_EQ(answers.rejections.size(), 1u);
  EXPECT_EQ(answers.threads.front(), std::this_thread::get_id());
}

// A ChannelHub that records each delivery and fails the test if deliver runs off the thread that
// built the hub.
class RecordingHub final : public ChannelHub {
 public:
  struct Delivery {
    // page and id name the channel; sequence is the number the channel gave the message.
    std::uint64_t page, id, sequence;
    std::string body;
  };
  void deliver(std::uint64_t page, std::uint64_t id, std::uint64_t sequence, const std::string& body) override {
    EXPECT_EQ(std::this_thread::get_id(), main_thread);
    deliveries.push_back({page, id, sequence, body});
  }
  std::thread::id main_thread = std::this_thread::get_id();
  std::vector<Delivery> deliveries;
};

TEST(PageChannel, MessagesAreNumberedPerChannelAcrossThreads) {
  auto hub = std::make_shared<RecordingHub>();
  // Two handles on one channel (the command may resolve it twice) share one numbering.
  auto first = std::make_shared<PageChannel>(hub, 1, 7);
  auto second = std::make_shared<PageChannel>(hub, 1, 7);
  auto other = std::make_shared<PageChannel>(hub, 1, 8);
  constexpr int per_thread = 50;
  std::vector<std::thread> senders;
  // Three threads send 50 messages each, two of them on channel 7.
  for (auto channel : {first, second, other}) {
    senders.emplace_back([channel] {
      for (int i = 0; i < per_thread; ++i) ASSERT_TRUE(channel->send(R"({"stage":"downloading"})").has_value());
    });
  }
  for (auto& sender : senders) sender.join();
  // 3 × 50 = 150 deliveries in total.
  ASSERT_TRUE(run_main_loop_until([&] { return hub->deliveries.size() == 3 * per_thread; }));
  std::vector<std::uint64_t> on_7, on_8;
  for (const auto& delivery : hub->deliveries) (delivery.id == 7 ? on_7 : on_8).push_back(delivery.sequence);
  // The two senders on channel 7 interleave, so the sequences are sorted before checking that 0 to
  // 99 each appear once.
  std::sort(on_7.begin(), on_7.end());
  ASSERT_EQ(on_7.size(), 2u * per_thread);
  ASSERT_EQ(on_8.size(), 1u * per_thread);
  for (std::uint64_t i = 0; i < on_7.size(); ++i) EXPECT_EQ(on_7[i], i);
  // One sender's messages are posted, and so delivered, in the order it sent them.
  for (std::uint64_t i = 0; i < on_8.size(); ++i) EXPECT_EQ(on_8[i], i);
}

TEST(PageChannel, OnlyJsonBodiesAreSent) {
  auto hub = std::make_shared<RecordingHub>();
  PageChannel channel(hub, 1, 1);
  // Empty text, an unclosed object, a bare word, trailing text after an object and an invalid byte
  // are all refused.
  for (const char* body : {"", "{", "stage", "{\"a\":1} x", "\xff"}) {
    const auto sent = channel.send(body);
    ASSERT_FALSE(sent.has_value()) << body;
    EXPECT_EQ(sent.error().code, "BRIDGE_UNAVAILABLE");
  }
  ASSERT_TRUE(channel.send(R"({"stage":"installing","downloaded":0,"total":null})").has_value());
  ASSERT_TRUE(run_main_loop_until([&] { return hub->deliveries.size() == 1; }));
  EXPECT_EQ(hub->deliveries[0].body, R"({"stage":"installing","downloaded":0,"total":null})");
  EXPECT_EQ(hub->deliveries[0].sequence, 0u) << "a refused body takes no number";
}

}  // namespace
}  // namespace velquor::shell
