#pragma once
// The first line of a Codex rollout file (a JSON `session_meta` record naming the session's
// provider) and its rewrite to another provider at the same byte length, so the line can be
// written in place while Codex keeps appending to the file.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "core/result.hpp"
#include "infrastructure/codex_sessions/journal.hpp"
#include "infrastructure/codex_sessions/rollout_file.hpp"

namespace velquor::codex_sessions {

// The longest header read, final line feed included; the rest of the file is never read.
inline constexpr std::size_t max_header_bytes = 1024 * 1024;

// Line 1 of the file, up to and including its line feed. A file without a complete first line
// within the limit is the header-incomplete error; anything else that fails is the conflict.
Result<std::string> read_session_header(const std::filesystem::path& path);
Result<std::string> read_session_header(RolloutFile& file);

// The header with its `payload.model_provider` replaced by `new_provider` at equal length: the
// new literal takes the old one's place and spaces fill the rest. Pure.
Result<std::string> rewrite_session_header(std::string_view header, std::string_view thread_id,
                                           std::string_view new_provider);
// The same for a header already parsed into `parsed`, which spares a parse of a long line.
Result<std::string> rewrite_session_header(std::string_view header, json::Value parsed, std::string_view thread_id,
                                           std::string_view new_provider);

// Every offset where the quoted key "model_provider" starts outside an escape.
std::vector<std::size_t> find_unescaped_key(std::string_view line);

// Replaces the first bytes of the file, which must still be `expected`, by `replacement` (same
// length), writing only the range where they differ and keeping the file's times.
Status write_session_header(const std::filesystem::path& path, std::string_view expected,
                            std::string_view replacement);
// The same on a file already opened for reading and writing.
Status write_session_header(RolloutFile& file, std::string_view expected, std::string_view replacement);

// Moves the change's header in the file from version `from` to version `to`: the file's first
// `header_length` bytes must still hash to the `from` version, and only the differing range is
// written, keeping the times as above. The bytes are not flushed here: the caller flushes many
// files together (header_flushes.hpp) and repairs any that fail. A failed write is repaired here.
Status write_session_change(RolloutFile& file, const Change& change, HeaderVersion from, HeaderVersion to);

// Tests only: asked before every header write with the file's path; true makes that write fail
// the way a failing disk would. An empty function turns it off.
using HeaderWriteFault = std::function<bool(const std::filesystem::path& path)>;
void set_header_write_fault_for_testing(HeaderWriteFault fault);

}  // namespace velquor::codex_sessions
