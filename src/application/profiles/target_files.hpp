#pragma once
// Which files a profile of each agent reads and writes (its targets, in a fixed order: the first
// is always the agent's primary configuration file), and how one target is read into a RawFile
// and written back. Lists of RawFile and AppliedFile pair with the target list by position.

#include <string>
#include <string_view>
#include <vector>

#include "application/profiles/profile_context.hpp"
#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/profile_store/stored_record.hpp"

namespace velquor::profiles {

using profile_store::AppliedFile;
using profile_store::RawFile;
using profile_store::Stored;

// The largest text a target may be written with (2 MiB, inclusive).
inline constexpr std::size_t max_target_text = 2u * 1024 * 1024;

AppError profile_conflict();

// The agent's targets as path text (HOME_UNAVAILABLE when no folder can be formed; PROFILE_CONFLICT
// for a Harness file without a folder or an unusable applied Claude Desktop library entry).
Result<std::vector<std::string>> resolve_agent_targets(const ProfileContext& context, AgentId agent);

// One target read from disk now (through `fs`, the context's file system). A missing file has no text, the stamp "absent" and the path below
// its nearest existing folder; an existing one is read under guard, its byte-order mark kept as
// U+FEFF so that writing the text back gives the bytes read.
Result<RawFile> read_raw_file(const files::FileSystem& fs, std::string_view path);

// resolve_agent_targets, then read_raw_file of each; the first error ends the call.
Result<std::vector<RawFile>> read_agent_targets(const ProfileContext& context, AgentId agent);

// The path as read_raw_file reports it: canonical for an existing file, the canonical nearest
// folder joined with the rest for a missing one. Stored paths are compared with fresh candidates
// in this form, so two spellings of one file compare equal.
Result<std::string> canonical_target_path(const files::FileSystem& fs, std::string_view path);

// Makes the file at `path` hold `text` (absent text: no file). The path must still resolve to
// itself (PROFILE_CONFLICT); FILE_TOO_LARGE above 2 MiB; the errors of the atomic write.
Status write_raw_file(const files::FileSystem& fs, const RawFile& file);

// Equal number of files and equal paths position by position, component by component.
bool same_target_paths(const std::vector<RawFile>& a, const std::vector<RawFile>& b);
bool same_path(std::string_view a, std::string_view b);

// Both absent, or both present with the same bytes.
bool same_text(const RawFile& a, const RawFile& b);

}  // namespace velquor::profiles
