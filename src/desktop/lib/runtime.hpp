#pragma once
// The command layer's async runtime: worker threads that carry the command tasks, and a separate
// blocking pool for the jobs (files, databases, credential store, network, dialogs). A task waits
// for its job suspended, so a slow job never holds a worker thread.
//
// Coroutine code here never passes a temporary of class type (a lambda with captures, a
// shared_ptr, an executor) as an argument inside a co_await expression: g++ 12 destroys such a
// temporary twice. Such values are named first and handed over with std::move.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>

#include "desktop/lib/blocking_pool.hpp"

namespace velquor::desktop {

struct RuntimeOptions {
  std::size_t worker_threads = 0;  // 0: one per processor, two to four
  // Jobs wait on state mutexes behind long holders (a scan, an open dialog, a probe), so the pool
  // may grow well past the processors; its threads are made only when jobs need them.
  std::size_t blocking_threads = 64;
};

class CommandRuntime {
 public:
  explicit CommandRuntime(const RuntimeOptions& options = {});
  // Stops both pools and joins their threads: no task or job runs once this returns, and
  // unfinished tasks are dropped with their results.
  ~CommandRuntime();
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  asio::thread_pool::executor_type workers() { return workers_.get_executor(); }
  BlockingPool& blocking() { return blocking_; }

  // Starts a task on the worker threads without waiting for it.
  void spawn(asio::awaitable<void> task) { asio::co_spawn(workers_, std::move(task), asio::detached); }

 private:
  asio::thread_pool workers_;
  BlockingPool blocking_;
};

}  // namespace velquor::desktop
