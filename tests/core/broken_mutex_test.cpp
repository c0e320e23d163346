/*
 * Checks BrokenMutex, which wraps a value and hands out guards through an expected-like result
 * from lock() and try_lock(). A guard released normally keeps the mutex usable. A guard destroyed
 * by an exception thrown after it was taken breaks the mutex for good; from then on lock() reports
 * BrokenLock and try_lock() reports broken. Other cases cover try_lock while another thread holds
 * the lock, a blocking lock, contention and moved guards.
 */
#include "core/broken_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velquor {
namespace {

using namespace std::chrono_literals;

TEST(BrokenMutex, NormalReleaseLeavesItUsable) {
  BrokenMutex<std::string> state("start");
  {
    // The first * unwraps the lock result and the second reaches the held string through the
    // guard.
    auto guard = state.lock();
    ASSERT_TRUE(guard.has_value());
    **guard += "-one";
  }
  {
    auto guard = state.lock();
    ASSERT_TRUE(guard.has_value());
    EXPECT_EQ(guard->get(), "start-one");
    EXPECT_EQ((*guard)->size(), 9u);
  }
  EXPECT_FALSE(state.is_broken());
}

TEST(BrokenMutex, ExceptionWhileHoldingBreaksItForGood) {
  BrokenMutex<std::vector<int>> state;
  // The failure happens on a worker thread, as in a pool job; the exception ends the job there.
  std::thread job([&] {
    try {
      auto guard = state.lock();
      ASSERT_TRUE(guard.has_value());
      (*guard)->push_back(1);
      // Thrown while guard is alive, so its destructor runs during unwinding, which is the case
      // that breaks the mutex.
      throw std::runtime_error("half way through an update");
    } catch (const std::runtime_error&) {
    }
  });
  job.join();
  EXPECT_TRUE(state.is_broken());
  for (int i = 0; i < 3; ++i) {
    const auto guard = state.lock();
    ASSERT_FALSE(guard.has_value());
    EXPECT_EQ(guard.error(), BrokenLock{});
    const auto tried = state.try_lock();
    ASSERT_FALSE(tried.has_value());
    EXPECT_EQ(tried.error(), TryLockFailure::broken);
  }
  // The broken outcome released the lock again: a second thread is not kept waiting.
  auto later = std::async(std::launch::async, [&] { return state.lock().has_value(); });
  EXPECT_FALSE(later.get());
}

TEST(BrokenMutex, ExceptionCaughtInsideTheCriticalSectionDoesNotBreakIt) {
  BrokenMutex<int> state(0);
  {
    // The exception is caught before the guard's scope ends, so the guard is released normally.
    auto guard = state.lock();
    ASSERT_TRUE(guard.has_value());
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
      **guard = 1;
    }
  }
  EXPECT_FALSE(state.is_broken());
  EXPECT_EQ(**state.lock(), 1);
}

// A guard taken while the thread is already unwinding (from a destructor) is released normally
// there; that holder was failing before it locked, so it does not break the mutex.
struct LocksDuringUnwinding {
  BrokenMutex<int>& state;
  ~LocksDuringUnwinding() {
    auto guard = state.lock();
    if (guard) **guard = 7;
  }
};

TEST(BrokenMutex, LockingWhileAlreadyUnwindingDoesNotBreakIt) {
  BrokenMutex<int> state(0);
  try {
    // cleanup is destroyed while the throw unwinds, so its guard is taken and released within that
    // same unwinding.
    LocksDuringUnwinding cleanup{state};
    throw std::runtime_error("earlier failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(state.is_broken());
  EXPECT_EQ(**state.lock(), 7);
}

TEST(BrokenMutex, TryLockIsBusyWhileAnotherThreadHoldsIt) {
  BrokenMutex<> probe;
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    auto guard = probe.lock();
    ASSERT_TRUE(guard.has_value());
    locked.set_value();
    release.get_future().wait();
  });
  // Waiting until the holder has locked makes the busy outcome certain rather than
  // timing-dependent.
  locked.get_future().wait();
  const auto tried = probe.try_lock();
  ASSERT_FALSE(tried.has_value());
  EXPECT_EQ(tried.error(), TryLockFailure::busy);
  release.set_value();
  holder.join();
  EXPECT_TRUE(probe.try_lock().has_value());
}

TEST(BrokenMutex, LockWaitsForTheHolder) {
  BrokenMutex<int> state(0);
  std::promise<void> locked;
  std::atomic<bool> released{false};
  std::thread holder([&] {
    auto guard = state.lock();
    locked.set_value();
    // The pause gives the main thread time to block in lock(). released being true once it gets
    // the guard shows that it waited.
    std::this_thread::sleep_for(50ms);
    **guard = 1;
    released = true;
  });
  locked.get_future().wait();
  auto guard = state.lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_TRUE(released.load());
  EXPECT_EQ(**guard, 1);
  holder.join();
}

TEST(BrokenMutex, KeepsMutualExclusionUnderContention) {
  BrokenMutex<long> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        auto guard = counter.lock();
        ASSERT_TRUE(guard.has_value());
        // Read and write happen in two steps, so any overlap would lose an increment and leave the
        // total below 8 × 5000 = 40000.
        const long seen = **guard;
        **guard = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(**counter.lock(), 40000);
}

TEST(BrokenMutex, MovedGuardBreaksOnlyThroughItsLastOwner) {
  BrokenMutex<int> state(0);
  {
    auto guard = state.lock();
    ASSERT_TRUE(guard.has_value());
    // Moving out of the expected leaves an emptied guard inside it whose destruction must not
    // break the mutex.
    auto moved = std::move(*guard);
    *moved = 3;
  }
  EXPECT_FALSE(state.is_broken());
  try {
    auto outer = state.lock();
    // Both the emptied outer guard and inner are destroyed by the unwinding; the mutex ends
    // broken, through inner.
    auto inner = std::move(*outer);
    throw std::logic_error("fails holding the moved guard");
  } catch (const std::logic_error&) {
  }
  EXPECT_TRUE(state.is_broken());
}

}  // namespace
}  // namespace velquor
