#include "infrastructure/codex_sessions/header_flushes.hpp"

#include <atomic>

#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/side_by_side.hpp"

namespace velquor::codex_sessions {

namespace {

// Flushes of different files run side by side; the file system then commits several at once.
// They wait on the disk, not the processor: 32 in flight took half the time 8 did.
constexpr std::size_t flush_threads = 32;
// Files kept open between their write and their flush.
constexpr std::size_t batch_size = 512;

HeaderFlushFault& flush_fault() {
  static HeaderFlushFault fault;
  return fault;
}

std::atomic<bool> flushes_skipped{false};

bool flush(RolloutFile& file) {
  if (flush_fault() && flush_fault()(file.path())) return false;
  return flushes_skipped || file.sync();
}

}  // namespace

void set_header_flush_fault_for_testing(HeaderFlushFault fault) { flush_fault() = std::move(fault); }

void set_header_flushes_skipped_for_testing(bool skipped) { flushes_skipped = skipped; }

void HeaderFlushes::add(RolloutFile file, WrittenHeader written) { waiting_.emplace_back(std::move(file), written); }

bool HeaderFlushes::full() const { return waiting_.size() >= batch_size; }

Status HeaderFlushes::flush_into(std::vector<WrittenHeader>& written) {
  std::vector<char> flushed(waiting_.size(), 0);
  run_side_by_side(waiting_.size(), flush_threads, [&](std::size_t i) { flushed[i] = flush(waiting_[i].first) ? 1 : 0; });

  bool failed = false;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    auto& [file, header] = waiting_[i];
    if (flushed[i]) {
      written.push_back(header);
      continue;
    }
    // Repaired on the spot, as a failed write is; a failure of the repair changes nothing further.
    failed = true;
    const Change& change = *header.change;
    (void)file.write_at(change.range_offset, range_bytes(change, other_version(header.version)));
    (void)file.sync();
  }
  waiting_.clear();
  if (failed) return session_failure();
  return {};
}

void HeaderFlushes::abandon_into(std::vector<WrittenHeader>& written) {
  for (auto& [file, header] : waiting_) written.push_back(header);
  waiting_.clear();
}

}  // namespace velquor::codex_sessions
