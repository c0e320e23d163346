#pragma once
// Runs one job on the blocking pool and waits for it without holding a worker thread. A job
// that does not run to its end (it throws, or the runtime drops it) answers
// LOCAL_CORE_UNAVAILABLE; the cause is not reported anywhere.

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

#include "core/result.hpp"
#include "desktop/jobs/job_errors.hpp"
#include "desktop/lib/runtime.hpp"

namespace velquor::desktop {

// Job: a callable run exactly once, answering a Result.
template <typename Job>
auto await_job(CommandRuntime& runtime, Job job) -> asio::awaitable<std::invoke_result_t<Job&>> {
  using Outcome = std::invoke_result_t<Job&>;
  // Named first: see the note on temporaries in runtime.hpp.
  auto blocking = runtime.blocking();
  auto run = [job = std::move(job)]() mutable -> asio::awaitable<Outcome> { co_return job(); };
  try {
    co_return co_await asio::co_spawn(blocking, std::move(run), asio::use_awaitable);
  } catch (...) {
    // A failure inside the job has already marked the lock it held; nothing else to undo here.
  }
  co_return Outcome(fail(local_core_unavailable()));
}

}  // namespace velquor::desktop
