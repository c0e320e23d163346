#pragma once
// A busy flag held by the code that set it. The flag is taken by an atomic swap; a caller that
// finds it set is refused and leaves it alone; the holder's claim clears it again on every way
// out (return, error, exception, a task dropped unfinished). Only keep() leaves it set, for the
// one road that never comes back (an installed update restarts the application).

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace velquor {

class FlagClaim {
 public:
  // Sets the flag; none when it was already set (the flag then stays as it was).
  static std::optional<FlagClaim> try_claim(std::shared_ptr<std::atomic<bool>> flag) {
    if (flag->exchange(true, std::memory_order_acq_rel)) return std::nullopt;
    return FlagClaim(std::move(flag));
  }

  // Sets the flag without reading it first, for a flag that something else keeps exclusive.
  static FlagClaim claim_unconditionally(std::shared_ptr<std::atomic<bool>> flag) {
    flag->store(true, std::memory_order_release);
    return FlagClaim(std::move(flag));
  }

  FlagClaim(FlagClaim&& other) noexcept = default;
  FlagClaim& operator=(FlagClaim&& other) noexcept {
    if (this != &other) {
      release();
      flag_ = std::move(other.flag_);
    }
    return *this;
  }
  FlagClaim(const FlagClaim&) = delete;
  FlagClaim& operator=(const FlagClaim&) = delete;
  ~FlagClaim() { release(); }

  // Clears the flag now.
  void release() {
    if (flag_) flag_->store(false, std::memory_order_release);
    flag_.reset();
  }

  // Gives the claim up with the flag still set.
  void keep() { flag_.reset(); }

 private:
  explicit FlagClaim(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}

  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace velquor
