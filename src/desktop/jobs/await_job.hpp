#pragma once
// Runs one job on the blocking pool and waits for it without holding a worker thread: the task
// resumes on its own executor once the job has returned. A job that does not run to its end (it
// throws, or cannot be started) answers LOCAL_CORE_UNAVAILABLE; the cause is not reported.

#include <asio/async_result.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

#include "core/result.hpp"
#include "desktop/jobs/job_errors.hpp"
#include "desktop/lib/runtime.hpp"

namespace velquor::desktop {

// Job: a callable run exactly once, answering a Result. A failure inside it has already marked
// the lock it held as broken by the time it is caught here.
template <typename Job>
auto run_to_end(Job& job) -> std::invoke_result_t<Job&> {
  try {
    return job();
  } catch (...) {
    return fail(local_core_unavailable());
  }
}

template <typename Job>
auto await_job(CommandRuntime& runtime, Job job) -> asio::awaitable<std::invoke_result_t<Job&>> {
  using Outcome = std::invoke_result_t<Job&>;
  auto initiate = [&runtime](auto handler, Job job) {
    runtime.blocking().submit([handler = std::move(handler), job = std::move(job)]() mutable {
      Outcome outcome = run_to_end(job);
      auto executor = asio::get_associated_executor(handler);
      asio::post(executor, [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
        std::move(handler)(std::move(outcome));
      });
    });
  };
  try {
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(Outcome)>(
        std::move(initiate), asio::use_awaitable, std::move(job));
  } catch (...) {
  }
  co_return Outcome(fail(local_core_unavailable()));
}

}  // namespace velquor::desktop
