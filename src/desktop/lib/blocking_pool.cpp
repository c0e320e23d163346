#include "desktop/lib/blocking_pool.hpp"

namespace velquor::desktop {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::enqueue(std::unique_ptr<Concept> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    return;  // the task is destroyed here, outside the lock
  }
  // A thread that cannot be started throws before the task is queued, so the task never runs
  // after its caller has seen the failure.
  if (idle_ < queue_.size() + 1 && threads_.size() < max_threads_) threads_.emplace_back([this] { thread_main(); });
  queue_.push_back(std::move(task));
  lock.unlock();
  wake_.notify_one();
}

void BlockingPool::thread_main() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    std::unique_ptr<Concept> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task->run();
    task.reset();
    lock.lock();
  }
}

void BlockingPool::shutdown() {
  std::vector<std::thread> threads;
  std::deque<std::unique_ptr<Concept>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads) thread.join();
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

}  // namespace velquor::desktop
