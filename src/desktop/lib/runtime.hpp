#pragma once
// The command layer's async runtime: worker threads that carry the command tasks, and a separate
// blocking pool for the jobs (files, databases, credential store, network, dialogs). A task waits
// for its job suspended, so a slow job never holds a worker thread.
//
// Coroutine code here never passes a temporary of class type (a lambda with captures, a
// shared_ptr, an executor) as an argument inside a co_await expression: g++ 12 destroys such a
// temporary twice. Such values are named first and handed over with std::move.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>

namespace velquor::desktop {

struct RuntimeOptions {
  std::size_t worker_threads = 0;  // 0: one per processor, at least two
  // Jobs wait on state mutexes behind long holders (a scan, an open dialog, a probe), so the pool
  // is sized for many blocked jobs at once rather than for the processors.
  std::size_t blocking_threads = 64;
};

class CommandRuntime {
 public:
  explicit CommandRuntime(const RuntimeOptions& options = {});
  // Stops both pools, then joins both: no thread runs a task or a job once this returns, and
  // unfinished tasks are dropped with their results.
  ~CommandRuntime();
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  asio::thread_pool::executor_type workers() { return workers_.get_executor(); }
  asio::thread_pool::executor_type blocking() { return blocking_.get_executor(); }

  // Starts a task on the worker threads without waiting for it.
  void spawn(asio::awaitable<void> task) { asio::co_spawn(workers_, std::move(task), asio::detached); }

 private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

}  // namespace velquor::desktop
