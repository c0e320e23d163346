#pragma once
// Rewritten rollout headers wait here for their flush, so that many files share one round of
// flushes run side by side: one flush after every write (two per moved thread, each waiting on
// the disk) was most of the time a switch took, and Codex waits on the session index meanwhile.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "infrastructure/codex_sessions/journal.hpp"
#include "infrastructure/codex_sessions/rollout_file.hpp"

namespace velquor::codex_sessions {

// A header this run moved to another version.
struct WrittenHeader {
  const Change* change;
  HeaderVersion version;  // the version written
};

class HeaderFlushes {
 public:
  // Takes the file whose header was just written (not yet flushed) from the `written.version`'s
  // other version, to be flushed with the others.
  void add(RolloutFile file, WrittenHeader written);
  // True when enough files are open that they should be flushed before more are written.
  bool full() const;

  // Flushes every file added since the last call, a few side by side, and appends them to
  // `written` in the order they were added. A file whose flush fails gets its earlier bytes back
  // (flushed as far as that goes) and is left out; any failure is the conflict.
  Status flush_into(std::vector<WrittenHeader>& written);
  // Appends the files added since the last flush to `written` unflushed, for a caller that is
  // about to put every written header back anyway.
  void abandon_into(std::vector<WrittenHeader>& written);

 private:
  std::vector<std::pair<RolloutFile, WrittenHeader>> waiting_;
};

// Tests only: asked before every flush of a rewritten header with the file's path; true makes
// that flush fail the way a failing disk would. An empty function turns it off.
using HeaderFlushFault = std::function<bool(const std::filesystem::path& path)>;
void set_header_flush_fault_for_testing(HeaderFlushFault fault);

// Benchmarks only: true skips the flushes (each counts as done), to measure what they cost.
void set_header_flushes_skipped_for_testing(bool skipped);

}  // namespace velquor::codex_sessions
