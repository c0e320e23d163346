// The lock patterns of the jobs on real threads: a broken lock, the installing flag, the probe
// slot's try-lock and the install gate.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "desktop/jobs/await_job.hpp"
#include "desktop/jobs/lock_patterns.hpp"

namespace velquor::desktop {
namespace {

// The error the tests expect whenever an operation throws or its lock is already broken; results
// are compared with it by equality.
const AppError core_unavailable = make_app_error("LOCAL_CORE_UNAVAILABLE", "本地核心暂时不可用，请重新启动应用。", true);
// The error the tests expect while the installing flag is set and the lock is not broken.
const AppError update_busy = make_app_error("UPDATE_BUSY", "应用正在安装更新，请完成后重试。", true);

// Runs a job the way a command task does and waits for its answer.
template <typename Job>
auto run_as_task(CommandRuntime& runtime, Job job) {
  // Spawning await_job onto the runtime's workers with use_future turns the coroutine's result
  // into a std::future, so the test thread can block on it; an exception escaping the coroutine
  // would be rethrown by get.
  auto future = asio::co_spawn(runtime.workers(), await_job(runtime, std::move(job)), asio::use_future);
  // A job that takes longer than ten seconds is reported as a failure here, though get on the next
  // line still blocks until the answer arrives.
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return future.get();
}

// An exception inside locked_job's operation becomes core_unavailable and marks that BrokenMutex
// broken. Every later job on it is refused without running its operation, while a second, separate
// BrokenMutex keeps working.
TEST(JobPatternsTest, JobThatThrowsUnderItsLockBreaksItForEveryLaterJob) {
  CommandRuntime runtime({2, 2});
  BrokenMutex<int> state(0);
  BrokenMutex<int> other(0);
  // Counts how often the later operations run; it must stay zero, because a broken lock refuses
  // them before they start.
  int calls = 0;

  auto failed = run_as_task(runtime, [&]() -> Result<int> {
    return locked_job(state, [&](int&) -> Result<int> { throw std::runtime_error("disk on fire"); });
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), core_unavailable);

  // Two attempts show that one refusal does not clear the broken mark.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto later = run_as_task(runtime, [&]() -> Result<int> {
      return locked_job(state, [&](int& value) -> Result<int> { return ++calls + value; });
    });
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error(), core_unavailable);
  }
  EXPECT_EQ(calls, 0) << "the operation never runs on a broken lock";

  // Other state objects keep working.
  auto fine = run_as_task(runtime, [&]() { return locked_job(other, [](int& value) -> Result<int> { return value + 7; }); });
  ASSERT_TRUE(fine.has_value());
  // other starts at 0, so the operation returns 0 + 7.
  EXPECT_EQ(*fine, 7);
}

// An error Result returned by the operation is a normal answer, unlike a thrown exception: it
// reaches the caller unchanged and leaves the lock usable.
TEST(JobPatternsTest, JobErrorsPassThroughUnchanged) {
  CommandRuntime runtime({1, 1});
  BrokenMutex<int> state(0);
  const AppError own = make_app_error("REVISION_CONFLICT", "设置已变化，请重新读取后再试。", true);
  auto outcome = run_as_task(runtime, [&]() { return locked_job(state, [&](int&) -> Result<int> { return fail(own); }); });
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), own);
  EXPECT_FALSE(state.is_broken()) << "an error result is no failure of the job";
}

// The profile service is never reached in these tests: the guards answer before the operation.
TEST(JobPatternsTest, ProfileJobsAnswerUpdateBusyWhileInstallingAndBrokenFirst) {
  ProfilesMutex profiles(std::unique_ptr<profiles::ProfileService>{});
  // The flag starts set, so the first call must be refused with update_busy before the operation
  // runs.
  std::atomic<bool> installing{true};
  bool called = false;
  auto busy = profile_job(profiles, installing, [&](profiles::ProfileService&) -> Result<int> {
    called = true;
    return 1;
  });
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error(), update_busy);
  EXPECT_FALSE(called);

  // Break the lock: the broken mark wins over the installing flag.
  try {
    // The guard from lock() is still alive while the exception unwinds, and that leaves the mutex
    // broken, as the next call shows.
    auto guard = profiles.lock();
    throw std::runtime_error("switch failed halfway");
  } catch (const std::runtime_error&) {
  }
  // installing is still true here, so getting core_unavailable rather than update_busy shows the
  // broken check is made first.
  auto broken = profile_job(profiles, installing, [&](profiles::ProfileService&) -> Result<int> { return 1; });
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), core_unavailable);
}

// The probe slot is a try-lock. While one probe holds it, a second caller is refused at once with
// the message that caller passed. A probe that throws answers core_unavailable but does not break
// the slot.
TEST(JobPatternsTest, ProbeSlotRefusesAtOnceOnlyWhileAProbeRuns) {
  ProbeMutex slot;
  const std::string_view message = "已有测试正在运行，请等待完成。";
  std::promise<void> holding;
  std::promise<void> release;
  std::thread first([&] {
    auto outcome = probe_job(slot, message, [&]() -> Result<int> {
      // Signals that the slot is now held, then keeps holding it until the test sets release.
      holding.set_value();
      release.get_future().wait();
      return 1;
    });
    EXPECT_TRUE(outcome.has_value());
  });
  // Guarantees the second probe is tried only while the first still holds the slot.
  holding.get_future().wait();

  const auto started = std::chrono::steady_clock::now();
  bool called = false;
  // This message differs from the first probe's. The expected error below uses this one, so the
  // refusal text comes from the refused caller.
  auto second = probe_job(slot, "已有测试正在运行，请稍后再试。", [&]() -> Result<int> {
    called = true;
    return 2;
  });
  // A waiting lock would never return here, because release is set only further down on this same
  // thread; the one-second bound catches that.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "a try-lock never waits";
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), make_app_error("PROBE_BUSY", "已有测试正在运行，请稍后再试。", true));
  EXPECT_FALSE(called);
  release.set_value();
  // The first probe has returned once the join completes, so the slot is free for the next call.
  first.join();

  EXPECT_TRUE(probe_job(slot, message, []() -> Result<int> { return 3; }).has_value()) << "free again";

  // Unlike locked_job on a BrokenMutex, a throwing probe leaves the slot unbroken and free.
  auto crashed = probe_job(slot, message, []() -> Result<int> { throw std::runtime_error("client crashed"); });
  EXPECT_EQ(crashed.error(), core_unavailable);
  EXPECT_FALSE(slot.is_broken());
  auto after_failure = probe_job(slot, message, []() -> Result<int> { return 4; });
  // The Result is compared with 4 directly, which checks both that it holds a value and what that
  // value is.
  EXPECT_EQ(after_failure, 4) << "a failed probe leaves the slot free";
}

// The install gate waits for a profile job that is already running, lets it finish normally, and
// only then sets the flag and returns a claim. The claim either releases the flag or keeps it set.
TEST(JobPatternsTest, InstallGateWaitsForTheRunningProfileJobAndItsClaimClearsTheFlag) {
  ProfilesMutex profiles(std::unique_ptr<profiles::ProfileService>{});
  // Held through a shared_ptr because install_gate_job and its claim take the flag that way;
  // profile_job reads the same atomic through *installing.
  auto installing = std::make_shared<std::atomic<bool>>(false);

  std::promise<void> switching;
  std::promise<void> finish;
  std::atomic<bool> switch_done{false};
  // This switch enters profile_job before the gate runs and holds the profiles lock until finish
  // is set.
  std::thread running_switch([&] {
    auto outcome = profile_job(profiles, *installing, [&](profiles::ProfileService&) -> Result<int> {
      switching.set_value();
      finish.get_future().wait();
      switch_done = true;
      return 1;
    });
    EXPECT_TRUE(outcome.has_value()) << "a switch that began before the gate completes normally";
  });
  switching.get_future().wait();

  // Run on its own thread because the gate is expected to block while the switch holds the lock.
  auto gate = std::async(std::launch::async, [&] { return install_gate_job(profiles, installing); });
  // After 100 ms the gate has still not returned, which shows it is waiting for the switch.
  EXPECT_EQ(gate.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // The flag is not set while the gate is still waiting.
  EXPECT_FALSE(installing->load());
  finish.set_value();
  // Once finish lets the switch end, the gate gets the lock, sets the flag and returns its claim.
  auto claim = gate.get();
  running_switch.join();
  EXPECT_TRUE(switch_done.load());
  ASSERT_TRUE(claim.has_value());
  EXPECT_TRUE(installing->load());

  // With the claim held, new profile jobs are refused with update_busy before their operation
  // runs.
  auto refused = profile_job(profiles, *installing, [](profiles::ProfileService&) -> Result<int> { return 1; });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), update_busy);

  // A failed install drops the claim: profile jobs work again without a restart.
  claim->release();
  // release clears the flag at once.
  EXPECT_FALSE(installing->load());
  // EXPECT_TRUE uses the Result's conversion to bool, which checks that the job succeeded.
  EXPECT_TRUE(profile_job(profiles, *installing, [](profiles::ProfileService&) -> Result<int> { return 1; }));

  // A successful install keeps the flag set on its way to the restart.
  {
    auto kept = install_gate_job(profiles, installing);
    ASSERT_TRUE(kept.has_value());
    // keep() marks the claim so that destroying it at the end of this block leaves the flag set.
    kept->keep();
  }
  EXPECT_TRUE(installing->load());
}

// When the profiles lock is broken, the gate answers core_unavailable and never sets the flag.
TEST(JobPatternsTest, BrokenProfileLockStopsTheGateAndLeavesTheFlag) {
  ProfilesMutex profiles(std::unique_ptr<profiles::ProfileService>{});
  auto installing = std::make_shared<std::atomic<bool>>(false);
  try {
    auto guard = profiles.lock();
    throw std::runtime_error("failed switch");
  } catch (const std::runtime_error&) {
  }
  auto gate = install_gate_job(profiles, installing);
  ASSERT_FALSE(gate.has_value());
  EXPECT_EQ(gate.error(), core_unavailable);
  EXPECT_FALSE(installing->load());
}

// try_claim succeeds only while the flag is clear. A refusal leaves the flag alone, and destroying
// a holding claim clears it, whether its scope ends normally or by an exception. A moved-from
// claim clears nothing.
TEST(JobPatternsTest, BusyFlagClaimIsExclusiveAndClearedOnEveryWayOut) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    auto claim = FlagClaim::try_claim(flag);
    ASSERT_TRUE(claim.has_value());
    // The refused claim is an empty temporary, so destroying it does not clear the holder's flag.
    EXPECT_FALSE(FlagClaim::try_claim(flag).has_value()) << "a second caller is refused";
    EXPECT_TRUE(flag->load()) << "and the refusal leaves the flag set";
  }
  // The holding claim was destroyed at the closing brace, and that cleared the flag.
  EXPECT_FALSE(flag->load());

  try {
    auto claim = FlagClaim::try_claim(flag);
    ASSERT_TRUE(claim.has_value());
    throw std::runtime_error("check failed");
  } catch (const std::runtime_error&) {
  }
  // Unwinding from the throw destroyed the claim, and that cleared the flag.
  EXPECT_FALSE(flag->load()) << "cleared when the holder fails";

  auto moved_from = FlagClaim::try_claim(flag);
  // Moving the claim into holder gives it ownership of clearing the flag.
  std::optional<FlagClaim> holder = std::move(moved_from);
  moved_from.reset();
  EXPECT_TRUE(flag->load()) << "a moved-from claim clears nothing";
  holder.reset();
  // Only destroying the claim that now owns it clears the flag.
  EXPECT_FALSE(flag->load());
}

}  // namespace
}  // namespace velquor::desktop
