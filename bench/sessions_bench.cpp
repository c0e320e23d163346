// Codex session routing at a real user's scale: plan, apply and undo of one journal over a real
// session index and rollout files whose headers carry 16 KB of base instructions, as Codex's do.
// Each size runs several times with the header flushes on, and the same runs with them off beside
// them (the reference). Codex's own writer keeps writing to the index during every apply, and the
// longest it waits is measured. Exits non-zero when a goal is missed:
//   - 10,000 threads within 1.5x the no-flush run, and under 3 s;
//   - the time per thread of 10,000 threads within 1.3x that of 1,000 (linear);
//   - Codex's writer waiting under 1 s during an apply of 10,000 threads.
// The files live under the system temporary folder (TMPDIR), which should be on a real disk.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "../tests/infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "../tests/infrastructure/sqlite/scratch_folder.hpp"
#include "infrastructure/codex_sessions/header_flushes.hpp"
#include "infrastructure/codex_sessions/route_plan.hpp"
#include "infrastructure/codex_sessions/session_apply.hpp"

namespace {

using namespace velquor;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t instructions_bytes = 16 * 1024;
constexpr int repetitions = 3;
const std::vector<int> sizes = {1000, 3000, 10000};

// Most threads move; a few belong to a provider the switch leaves alone or to another source.
std::unique_ptr<testing::CodexHome> make_home(const std::filesystem::path& root, int threads) {
  auto home = std::make_unique<testing::CodexHome>(root / "codex");
  home->use_codex_layout(instructions_bytes);
  home->execute("BEGIN");
  for (int i = 0; i < threads; ++i) {
    const char* provider = i % 10 == 9 ? "anthropic" : (i % 2 == 0 ? "openai" : "custom");
    home->add_thread(testing::codex_thread_id(i), provider, i % 7 == 6 ? "exec" : "cli");
  }
  home->execute("COMMIT");
  ::sync();  // the files' first write-back must not land in the measured flushes
  return home;
}

// Codex writing to its index meanwhile, as its own connection with its own 5 s busy time-out:
// one small write transaction after another, each timed.
class CodexWriter {
 public:
  explicit CodexWriter(const std::filesystem::path& home) {
    auto db = sqlite::Connection::open(home / "state_5.sqlite", sqlite::OpenMode::read_write);
    if (!db || !db->set_busy_timeout(std::chrono::milliseconds(5000))) std::abort();
    db_.emplace(std::move(*db));
    thread_ = std::thread([this] { run(); });
  }
  ~CodexWriter() {
    stop_ = true;
    thread_.join();
  }
  double longest_wait() const { return longest_; }
  int failures() const { return failures_; }
  int writes() const { return writes_; }

 private:
  void run() {
    while (!stop_) {
      const auto start = Clock::now();
      const bool ok = db_->execute("BEGIN IMMEDIATE; UPDATE threads SET updated_at=updated_at+1 WHERE rowid=1; COMMIT;")
                          .has_value();
      if (!ok) {
        ++failures_;
        (void)db_->execute("ROLLBACK;");
      }
      longest_ = std::max(longest_.load(), Seconds(Clock::now() - start).count());
      ++writes_;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::optional<sqlite::Connection> db_;
  std::atomic<bool> stop_{false};
  std::atomic<double> longest_{0};
  std::atomic<int> failures_{0};
  std::atomic<int> writes_{0};
  std::thread thread_;
};

struct Run {
  double seconds = 0;
  double writer_wait = 0;
  double apply_seconds = 0;
  int writes = 0;
  bool ok = false;
};

Run plan_apply_undo(testing::CodexHome& home) {
  Run run;
  const auto start = Clock::now();
  auto planned = codex_sessions::plan_session_routes(home.home(), "velq");
  if (!planned || !*planned) return run;
  {
    CodexWriter codex(home.home());
    const auto apply_start = Clock::now();
    if (!codex_sessions::apply_session_routes(**planned, false)) return run;
    run.apply_seconds = Seconds(Clock::now() - apply_start).count();
    run.writer_wait = codex.longest_wait();
    run.writes = codex.writes();
    if (codex.failures() != 0) run.writer_wait = 1e9;
  }
  if (!codex_sessions::apply_session_routes(**planned, true)) return run;
  run.seconds = Seconds(Clock::now() - start).count();
  run.ok = true;
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Measured {
  double flushed = 0;
  double unflushed = 0;
  double writer_wait = 0;
};

}  // namespace

int main() {
  std::map<int, Measured> measured;
  for (const int threads : sizes) {
    testing::ScratchFolder folder;
    auto home = make_home(folder.path(), threads);
    std::vector<double> flushed, unflushed, waits;
    for (int i = 0; i < repetitions; ++i) {
      for (const bool flushes : {true, false}) {
        codex_sessions::set_header_flushes_skipped_for_testing(!flushes);
        const Run run = plan_apply_undo(*home);
        if (!run.ok) {
          std::printf("%d threads: plan, apply or undo failed\n", threads);
          return 1;
        }
        (flushes ? flushed : unflushed).push_back(run.seconds);
        if (flushes) waits.push_back(run.writer_wait);
        if (flushes) {
          std::printf("  %d threads: apply %.3f s, Codex wrote %d times and waited at most %.3f s\n", threads,
                      run.apply_seconds, run.writes, run.writer_wait);
        }
      }
    }
    codex_sessions::set_header_flushes_skipped_for_testing(false);
    // The longest wait of any run: Codex's writes must never be held up for long.
    measured[threads] = Measured{median(flushed), median(unflushed), *std::max_element(waits.begin(), waits.end())};
    const Measured& m = measured[threads];
    std::printf("%6d threads: %7.3f s (no flush %7.3f s, %.2fx), %6.1f us per thread, Codex waited %.3f s\n", threads,
                m.flushed, m.unflushed, m.flushed / m.unflushed, m.flushed / threads * 1e6, m.writer_wait);
  }

  const Measured& small = measured.at(1000);
  const Measured& large = measured.at(10000);
  const double ratio = large.flushed / large.unflushed;
  const double growth = (large.flushed / 10000) / (small.flushed / 1000);
  struct Goal {
    const char* name;
    bool met;
  };
  const Goal goals[] = {
      {"10,000 threads within 1.5x the no-flush run", ratio <= 1.5},
      {"10,000 threads under 3 s", large.flushed < 3.0},
      {"time per thread of 10,000 within 1.3x that of 1,000", growth <= 1.3},
      {"Codex's writer waits under 1 s during the apply", large.writer_wait < 1.0},
  };
  bool all = true;
  for (const Goal& goal : goals) {
    std::printf("%-55s %s\n", goal.name, goal.met ? "met" : "MISSED");
    all = all && goal.met;
  }
  std::printf("flush / no flush %.2fx; per-thread growth 1,000 -> 10,000 %.2fx\n", ratio, growth);
  return all ? 0 : 1;
}
