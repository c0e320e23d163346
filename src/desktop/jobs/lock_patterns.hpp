#pragma once
// The three ways a job takes its state object, and the install gate. Each calls the operation
// with the guarded value while it holds the lock, so the lock covers the operation's whole file,
// database and network work; a job that fails by an exception inside leaves the lock broken.

#include <atomic>
#include <memory>
#include <string_view>
#include <utility>

#include "core/broken_mutex.hpp"
#include "core/busy_flag.hpp"
#include "core/result.hpp"
#include "desktop/jobs/job_errors.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop {

// Locking job: waits for the lock; a broken lock answers LOCAL_CORE_UNAVAILABLE without calling
// the operation.
template <typename T, typename Operation>
auto locked_job(BrokenMutex<T>& mutex, Operation&& operation) -> std::invoke_result_t<Operation&, T&> {
  auto guard = mutex.lock();
  if (!guard) return fail(local_core_unavailable());
  return operation(**guard);
}

// Profile job: as a locking job, then UPDATE_BUSY while an application update installs. The
// installing flag is read only under the profile mutex, so every profile job either ends before
// the install gate sets it or sees it set.
template <typename Operation>
auto profile_job(ProfilesMutex& mutex, const std::atomic<bool>& installing, Operation&& operation)
    -> std::invoke_result_t<Operation&, profiles::ProfileService&> {
  auto guard = mutex.lock();
  if (!guard) return fail(local_core_unavailable());
  if (installing.load(std::memory_order_acquire)) return fail(installing_update_busy());
  return operation(***guard);
}

// Probe job: never waits. A test already running answers PROBE_BUSY with the calling command's
// message. The probe keeps no state, so a probe that fails unexpectedly answers
// LOCAL_CORE_UNAVAILABLE and frees the slot like any other: one failure must not make every
// later test busy until a restart.
template <typename Operation>
auto probe_job(ProbeMutex& slot, std::string_view busy_message, Operation&& operation)
    -> std::invoke_result_t<Operation&> {
  auto guard = slot.try_lock();
  if (!guard) return fail(probe_busy(busy_message));
  try {
    return operation();
  } catch (...) {
    return fail(local_core_unavailable());
  }
}

// Install gate: waits until the running profile job (a switch, say) has finished, then sets the
// installing flag under the profile mutex. The claim it answers clears the flag when dropped,
// which is every way out of the install but the restart after a successful one (FlagClaim::keep).
inline Result<FlagClaim> install_gate_job(ProfilesMutex& mutex, std::shared_ptr<std::atomic<bool>> installing) {
  auto guard = mutex.lock();
  if (!guard) return fail(local_core_unavailable());
  return FlagClaim::claim_unconditionally(std::move(installing));
}

}  // namespace velquor::desktop
