#include "desktop/lib/runtime.hpp"

#include <algorithm>
#include <thread>

namespace velquor::desktop {
namespace {

std::size_t worker_count(const RuntimeOptions& options) {
  if (options.worker_threads != 0) return options.worker_threads;
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

CommandRuntime::CommandRuntime(const RuntimeOptions& options)
    : workers_(worker_count(options)), blocking_(std::max<std::size_t>(1, options.blocking_threads)) {}

CommandRuntime::~CommandRuntime() {
  // A job finishing on one pool posts to the other, so neither may be torn down while the other
  // still runs.
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

}  // namespace velquor::desktop
