#include "desktop/lib/runtime.hpp"

#include <algorithm>
#include <thread>

namespace velquor::desktop {
namespace {

// Tasks only parse, wait and write replies, so a few threads carry any number of them; each
// thread made costs start-up time.
std::size_t worker_count(const RuntimeOptions& options) {
  if (options.worker_threads != 0) return options.worker_threads;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
}

}  // namespace

CommandRuntime::CommandRuntime(const RuntimeOptions& options)
    : workers_(worker_count(options)), blocking_(options.blocking_threads) {}

CommandRuntime::~CommandRuntime() {
  // A finished job posts its answer to the workers, so the workers stop taking handlers first;
  // the jobs then run out, and the workers' threads go last.
  workers_.stop();
  blocking_.shutdown();
  workers_.join();
}

}  // namespace velquor::desktop
