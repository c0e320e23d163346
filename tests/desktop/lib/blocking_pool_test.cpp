// The blocking pool grows only when jobs are waiting, never past its limit, and drops what is
// still queued when it shuts down.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "desktop/lib/blocking_pool.hpp"

namespace velquor::desktop {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

TEST(BlockingPoolTest, StartsEmptyAndAddsThreadsForJobsThatWouldWait) {
  BlockingPool pool(16);
  EXPECT_EQ(pool.thread_count(), 0u);

  // Ten jobs that all wait for each other: they can only finish if each got its own thread.
  std::atomic<int> started{0};
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> finished{0};
  for (int i = 0; i < 10; ++i) {
    pool.submit([&, released] {
      ++started;
      released.wait();
      ++finished;
    });
  }
  ASSERT_TRUE(eventually([&] { return started == 10; }));
  EXPECT_EQ(pool.thread_count(), 10u);
  release.set_value();
  ASSERT_TRUE(eventually([&] { return finished == 10; }));

  // Idle threads take new jobs before any thread is added.
  std::promise<void> done;
  pool.submit([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(pool.thread_count(), 10u);
}

TEST(BlockingPoolTest, QueuesPastTheLimitAndDropsTheQueueOnShutdown) {
  BlockingPool pool(1);
  std::promise<void> running;
  std::promise<void> release;
  pool.submit([&] {
    running.set_value();
    release.get_future().wait();
  });
  running.get_future().wait();

  auto dropped_flag = std::make_shared<std::atomic<bool>>(false);
  bool ran = false;
  pool.submit([&ran, guard = std::shared_ptr<void>(nullptr, [dropped_flag](void*) { *dropped_flag = true; })] {
    ran = true;
  });
  EXPECT_EQ(pool.thread_count(), 1u);

  std::thread stopper([&] { pool.shutdown(); });
  // Once shutdown has begun, a submitted task is destroyed unrun inside submit itself; tasks
  // queued before that cannot be destroyed while the first job still runs.
  for (;;) {
    auto probe_dropped = std::make_shared<std::atomic<bool>>(false);
    pool.submit([guard = std::shared_ptr<void>(nullptr, [probe_dropped](void*) { *probe_dropped = true; })] {});
    if (probe_dropped->load()) break;
    std::this_thread::sleep_for(1ms);
  }
  release.set_value();  // the running job finishes; the queued one never starts
  stopper.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(dropped_flag->load());

  bool after = false;
  pool.submit([&] { after = true; });
  EXPECT_FALSE(after);
}

}  // namespace
}  // namespace velquor::desktop
