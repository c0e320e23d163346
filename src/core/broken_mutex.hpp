#pragma once
// BrokenMutex<T>: a blocking mutex over a value that remembers an unexpected failure. When code
// holding the lock leaves it by an exception (the guard is destroyed during stack unwinding that
// began after the lock was taken), the mutex is marked broken as it is released. The mark is
// never cleared: every later lock() or try_lock() still obtains the lock, releases it again at
// once and reports the mark instead of handing out the value, which may be half updated.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <variant>

#include <tl/expected.hpp>

namespace velquor {

// The lock was obtained but is marked broken; the guarded value must not be used.
struct BrokenLock {
  bool operator==(const BrokenLock&) const = default;
};

enum class TryLockFailure {
  busy,    // another holder has the lock; it was not waited for
  broken,  // the lock was free but is marked broken
};

// T defaults to an empty value for a lock that only admits one holder at a time.
template <typename T = std::monostate>
class BrokenMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_lock_(other.exceptions_at_lock_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    ~Guard() {
      // More exceptions in flight than when the lock was taken: this holder is failing now.
      // A holder that was already unwinding when it locked does not break the mutex.
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_lock_) {
        owner_->broken_.store(true, std::memory_order_release);
      }
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    T& get() const { return owner_->value_; }

   private:
    friend class BrokenMutex;
    Guard(BrokenMutex& owner, std::unique_lock<std::mutex> lock, int exceptions_at_lock)
        : owner_(&owner), lock_(std::move(lock)), exceptions_at_lock_(exceptions_at_lock) {}

    BrokenMutex* owner_;
    std::unique_lock<std::mutex> lock_;  // unlocks after the destructor body has set the mark
    int exceptions_at_lock_;
  };

  template <typename... Args>
  explicit BrokenMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  BrokenMutex(const BrokenMutex&) = delete;
  BrokenMutex& operator=(const BrokenMutex&) = delete;

  // Waits for the lock. A broken mutex is released again at once and answers BrokenLock.
  tl::expected<Guard, BrokenLock> lock() {
    const int exceptions = std::uncaught_exceptions();
    std::unique_lock<std::mutex> held(mutex_);
    if (broken_.load(std::memory_order_acquire)) return tl::unexpected(BrokenLock{});
    return Guard(*this, std::move(held), exceptions);
  }

  // Never waits: busy while another guard holds the lock, broken when the free lock is marked.
  tl::expected<Guard, TryLockFailure> try_lock() {
    const int exceptions = std::uncaught_exceptions();
    std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
    if (!held.owns_lock()) return tl::unexpected(TryLockFailure::busy);
    if (broken_.load(std::memory_order_acquire)) return tl::unexpected(TryLockFailure::broken);
    return Guard(*this, std::move(held), exceptions);
  }

  // A snapshot for diagnostics; lock() is the authority.
  bool is_broken() const { return broken_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_;
};

}  // namespace velquor
