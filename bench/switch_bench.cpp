// One switch to the site profile and one back to the original configuration of each agent on the
// typical files of the tests (a few KB each), in CPU time of the process (user and system, every
// thread) beside the number of flushes each makes. The reference, measured in the same run, is
// the cost of one flush: atomic writes of a 4 KB file, whose CPU time is divided by the flushes
// they make. What a switch costs beyond its flushes is its CPU time less its flushes at that
// price. Exits non-zero when a switch or a revert of any agent takes 20 ms of CPU or more beyond
// its flushes (the median of the rounds).
// The files live under the system temporary folder (TMPDIR), which should be on a real disk.

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "application/profiles/agent_homes.hpp"
#include "core/json/reader.hpp"
#include "platform/files/write_atomic.hpp"

namespace {

std::atomic<long> flush_count{0};

}  // namespace

// Every flush of the process is counted here, whichever layer asks for it (SQLite included).
extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  ++flush_count;
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  ++flush_count;
  return real(fd);
}

namespace {

using namespace velquor;
using namespace velquor::profiles;
namespace machines = velquor::profiles::testing;

constexpr int rounds = 15;
constexpr double goal_ms = 20.0;
constexpr std::string_view site_key = "sk-velquor-bench-0123456789";

double cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Cost {
  double cpu_ms = 0;
  long flushes = 0;
};

// CPU time of one flush, from atomic writes of a 4 KB file.
double reference_flush_ms() {
  velquor::testing::TempFolder folder;
  const std::string text(4096, 'x');
  std::vector<double> per_flush;
  for (int i = 0; i < 5; ++i) {
    const long flushes_before = flush_count;
    const double start = cpu_ms();
    for (int j = 0; j < 20; ++j) {
      if (!files::write_atomic(files::native_file_system(), folder / "reference.json", text)) std::abort();
    }
    const long flushes = flush_count - flushes_before;
    per_flush.push_back((cpu_ms() - start) / static_cast<double>(std::max(flushes, 1L)));
  }
  return median(per_flush);
}

template <typename Step>
Cost measure(Step step) {
  const long flushes_before = flush_count;
  const double start = cpu_ms();
  step();
  return Cost{cpu_ms() - start, flush_count - flushes_before};
}

struct AgentResult {
  std::string name;
  Cost site;
  Cost original;
  bool ok = false;
};

AgentResult run_agent(const machines::AgentHome& home) {
  AgentResult result{home.name, {}, {}, false};
  machines::ProfileMachine machine(home.os);
  machines::lay_out(machine, home);
  ::sync();  // the files' first write-back must not land in the measured flushes
  LocalProfileService service = machine.service();
  service.record_opencode_version("1.4.0");
  service.cache_bundled_codex_catalog(*json::read(machines::fixture_text("codex_catalog.json")));

  std::string revision;
  for (auto& card : service.list_profile_cards()) {
    if (card.agent_id == home.agent) revision = card.revision;
  }
  auto saved = service.save_profile(home.agent, revision, std::string(site_key), home.model, false, {});
  if (!saved) {
    std::printf("%s: save failed: %s\n", home.name.c_str(), saved.error().code.c_str());
    return result;
  }
  revision = saved->revision;

  std::vector<double> site_ms, original_ms;
  for (int i = 0; i < rounds; ++i) {
    for (const ProfileKind kind : {ProfileKind::site, ProfileKind::original}) {
      Result<contract::ProfileCard> card = fail("NOT_RUN", "", false);
      const Cost cost = measure([&] { card = service.switch_profile(home.agent, revision, kind); });
      if (!card) {
        std::printf("%s: switch failed: %s\n", home.name.c_str(), card.error().code.c_str());
        return result;
      }
      revision = card->revision;
      (kind == ProfileKind::site ? site_ms : original_ms).push_back(cost.cpu_ms);
      (kind == ProfileKind::site ? result.site : result.original).flushes = cost.flushes;
    }
  }
  result.site.cpu_ms = median(site_ms);
  result.original.cpu_ms = median(original_ms);
  result.ok = true;
  return result;
}

}  // namespace

int main() {
  const double flush_ms = reference_flush_ms();
  std::printf("reference: %.3f ms of CPU per flush (atomic writes of a 4 KB file)\n\n", flush_ms);
  std::printf("%-22s %-9s %9s %8s %12s %12s %7s\n", "agent", "step", "cpu ms", "flushes", "flushes ms",
              "beyond ms", "ratio");
  bool met = true;
  for (const auto& home : machines::agent_homes()) {
    const AgentResult result = run_agent(home);
    if (!result.ok) {
      met = false;
      continue;
    }
    for (const auto& [step, cost] : {std::pair{"site", result.site}, std::pair{"original", result.original}}) {
      const double flushes_ms = static_cast<double>(cost.flushes) * flush_ms;
      const double beyond = cost.cpu_ms - flushes_ms;
      const double ratio = flushes_ms > 0 ? cost.cpu_ms / flushes_ms : 0;
      const bool ok = beyond < goal_ms;
      met = met && ok;
      std::printf("%-22s %-9s %9.3f %8ld %12.3f %12.3f %6.2fx%s\n", result.name.c_str(), step, cost.cpu_ms,
                  cost.flushes, flushes_ms, beyond, ratio, ok ? "" : "  MISSED");
    }
  }
  std::printf("\ngoal: under %.0f ms of CPU per switch beyond its flushes: %s\n", goal_ms, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
