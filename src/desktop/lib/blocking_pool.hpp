#pragma once
// The pool that runs jobs. It starts with no thread and adds one whenever a job is queued while
// every thread is busy, up to a limit: start-up pays for no threads, and jobs that wait on a
// state mutex behind a long holder do not keep other jobs from starting. Threads stay until the
// pool is shut down.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velquor::desktop {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues a move-only callable. After shutdown it is dropped unrun.
  template <typename Task>
  void submit(Task task) {
    enqueue(std::make_unique<Model<Task>>(std::move(task)));
  }

  // Lets the running jobs finish, joins every thread and drops the jobs still queued.
  void shutdown();

  std::size_t thread_count() const;

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void run() = 0;
  };
  template <typename Task>
  struct Model final : Concept {
    explicit Model(Task t) : task(std::move(t)) {}
    void run() override { task(); }
    Task task;
  };

  void enqueue(std::unique_ptr<Concept> task);
  void thread_main();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Concept>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace velquor::desktop
