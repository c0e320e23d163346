#pragma once
// Work on many rollout files shared among a few threads: each file costs a few system calls and,
// for a header of Codex's size, a hash over some 16 KB, so ten thousand of them one after another
// take seconds that the processor's other cores can share.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace velquor::codex_sessions {

// Runs `work(i)` for every i below `count` on up to `threads` threads, the caller's among them,
// and returns when every call has returned. `work` must not throw.
template <typename Work>
void run_side_by_side(std::size_t count, std::size_t threads, Work&& work) {
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::jthread> helpers;
  const std::size_t helper_count = std::min(threads, count);
  for (std::size_t i = 1; i < helper_count; ++i) helpers.emplace_back(take);
  take();
}

// Threads for work that mostly waits on the processor: as many as it has, at most eight.
inline std::size_t processor_threads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

}  // namespace velquor::codex_sessions
