// Codex session routing at scale: plan, apply and undo of one journal over a real session index
// and real rollout files, for 100, 1,000 and 10,000 threads. Reports the time per thread and
// checks that the cost grows linearly (the 10,000 case under about ten times the 1,000 case).
// The files live under the system temporary folder: on a real disk the flush of every rewritten
// header (two per moved thread: apply and undo) dominates; TMPDIR=/dev/shm measures the rest.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "../tests/infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "../tests/infrastructure/sqlite/scratch_folder.hpp"
#include "infrastructure/codex_sessions/route_plan.hpp"
#include "infrastructure/codex_sessions/session_apply.hpp"

namespace {

using namespace velquor;

// Most threads move; a few belong to a provider the switch leaves alone or to another source.
std::unique_ptr<testing::CodexHome> make_home(const std::filesystem::path& root, int threads) {
  auto home = std::make_unique<testing::CodexHome>(root / "codex");
  home->execute("BEGIN");
  for (int i = 0; i < threads; ++i) {
    const std::string id = "019" + std::to_string(1000000 + i);
    const char* provider = i % 10 == 9 ? "anthropic" : (i % 2 == 0 ? "openai" : "custom");
    home->add_thread(id, provider, i % 7 == 6 ? "exec" : "cli");
  }
  home->execute("COMMIT");
  return home;
}

void plan_apply_undo(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  testing::ScratchFolder folder;
  auto home = make_home(folder.path(), threads);
  std::uint64_t managed = 0;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto planned = codex_sessions::plan_session_routes(home->home(), "velq");
    if (!planned || !*planned) {
      state.SkipWithError("plan failed");
      break;
    }
    managed = (*planned)->managed_threads;
    if (!codex_sessions::apply_session_routes(**planned, false) || !codex_sessions::apply_session_routes(**planned, true)) {
      state.SkipWithError("apply or undo failed");
      break;
    }
    spent += std::chrono::steady_clock::now() - start;
  }
  state.counters["managed"] = static_cast<double>(managed);
  const double micros = std::chrono::duration<double, std::micro>(spent).count();
  state.counters["us_per_thread"] = micros / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) / threads;
}

BENCHMARK(plan_apply_undo)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time per iteration of every run, for the linearity check after the runs.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
        seconds_[run.run_name.args] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& seconds() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& seconds = reporter.seconds();
  for (const auto& [threads, time] : seconds) {
    std::printf("%6s threads: %9.3f s, %7.1f us per thread\n", threads.c_str(), time, time / std::stod(threads) * 1e6);
  }
  const auto thousand = seconds.find("1000");
  const auto ten_thousand = seconds.find("10000");
  if (thousand == seconds.end() || ten_thousand == seconds.end()) return 0;  // filtered run
  const double ratio = ten_thousand->second / thousand->second;
  // Ten times the threads may cost about ten times as much; a little over allows for noise.
  const bool linear = ratio < 12.0;
  std::printf("10,000 / 1,000 threads = %.2fx: %s; 10,000 threads %s 2 s\n", ratio, linear ? "linear" : "NOT LINEAR",
              ten_thousand->second < 2.0 ? "under" : "over");
  return linear ? 0 : 1;
}
