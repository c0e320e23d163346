// The command layer's share of start-up and of one command: the setup hook on a first start and on
// an existing data directory (database opened, migrated, state objects and thread pools made),
// and a settings_update from dispatch to reply.
//
// The goal: the setup hook on an existing data directory well inside the 300 ms from start to the
// first painted page.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "core/json/reader.hpp"
#include "desktop/app/setup.hpp"

namespace {

using namespace velquor;

std::filesystem::path fresh_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velquor-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

class WaitingResponder final : public desktop::Responder {
 public:
  void resolve(std::string reply) override { promise.set_value(std::move(reply)); }
  void reject(std::string message) override { promise.set_value(std::move(message)); }
  std::promise<std::string> promise;
};

void BM_SetupFirstStart(benchmark::State& state) {
  const auto root = fresh_folder();
  int run = 0;
  for (auto _ : state) {
    auto layer = desktop::setup_app(root / std::to_string(run++), desktop::Services{});
    if (!layer) state.SkipWithError("setup failed");
    benchmark::DoNotOptimize(layer);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_SetupFirstStart)->Unit(benchmark::kMillisecond);

void BM_SetupExistingDataDir(benchmark::State& state) {
  const auto root = fresh_folder();
  (void)desktop::setup_app(root, desktop::Services{});
  for (auto _ : state) {
    auto layer = desktop::setup_app(root, desktop::Services{});
    if (!layer) state.SkipWithError("setup failed");
    benchmark::DoNotOptimize(layer);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_SetupExistingDataDir)->Unit(benchmark::kMillisecond);

void BM_SettingsUpdateRoundTrip(benchmark::State& state) {
  const auto root = fresh_folder();
  auto layer = desktop::setup_app(root, desktop::Services{});
  if (!layer) {
    state.SkipWithError("setup failed");
    return;
  }
  std::uint64_t revision = 0;
  for (auto _ : state) {
    auto responder = std::make_shared<WaitingResponder>();
    auto reply = responder->promise.get_future();
    desktop::Invocation invocation;
    invocation.window_label = "main";
    invocation.command = "settings_update";
    invocation.arguments = *json::read(R"({"request":{"requestId":"00000000-0000-4000-8000-000000000001",)"
                                       R"("payload":{"expectedRevision":)" +
                                       std::to_string(revision++) + R"(,"patch":{"scanOnStartup":false}}}})");
    invocation.responder = responder;
    (*layer)->dispatch_command(std::move(invocation));
    benchmark::DoNotOptimize(reply.get());
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_SettingsUpdateRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
