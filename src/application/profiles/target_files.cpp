/*
 * Resolves which files each agent's profile touches and reads and writes them as RawFile values
 * with a path, optional text and a stamp. resolve_agent_targets starts from the discovered
 * candidates and chooses per agent: Codex's config plus auth.json beside it, one file for Claude
 * Code, WorkBuddy and OpenCode, an optional patch file for DeepSeek Harness and an optional fifth
 * library entry for Claude Desktop. read_raw_file gives a missing file a canonical path and the
 * stamp "absent", and an existing file a stamp made of content hash, modification time and path,
 * which the switch code compares to detect outside edits. write_raw_file removes a file whose text
 * is absent and otherwise writes it atomically after a size check.
 */
#include "application/profiles/target_files.hpp"

#include "adapters/lib/config_parse.hpp"
#include "core/library_entry_id.hpp"
#include "core/paths/path_rules.hpp"
#include "core/uuid.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/discovery/config_candidates.hpp"
#include "infrastructure/discovery/file_checks.hpp"
#include "infrastructure/profile_store/guarded_read.hpp"
#include "infrastructure/config_writer/write_atomic.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::profiles {

namespace {

using codex_sessions::path_from_utf8;
using codex_sessions::utf8_of;
using paths::PathStyle;

constexpr PathStyle style = paths::native_path_style();
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string modified_text(const files::FileTime& time) {
  // Seconds and nanoseconds joined with a dot, without padding: 12 and 5 give "12.5".
  return std::to_string(time.seconds) + "." + std::to_string(time.nanoseconds);
}

// The nearest folder above a missing file, canonical, joined with the rest of the path.
Result<std::string> path_below_existing_folder(const files::FileSystem& fs, std::string_view path) {
  // Walks upward one name at a time until an ancestor exists; for a/b/c.json with only a present,
  // `rest` collects c.json then b and the result is canonical(a)/b/c.json.
  std::string_view ancestor = path;
  std::vector<std::string_view> rest;
  while (true) {
    const auto parent = paths::parent_path(style, ancestor);
    const auto name = paths::file_name(style, ancestor);
    if (!parent || !name) return fail(profile_conflict());
    rest.push_back(*name);
    ancestor = *parent;
    // A relative path continues from the current folder; when even "." does not exist, the path is
    // a conflict.
    if (ancestor.empty()) ancestor = ".";
    if (fs.status(path_from_utf8(ancestor), files::Links::follow)) break;
    if (ancestor == ".") return fail(profile_conflict());
  }
  auto canonical = fs.final_path(path_from_utf8(ancestor));
  if (!canonical) return fail(profile_conflict());
  std::string joined = utf8_of(*canonical);
  // Names are joined back in reverse collection order, so the one nearest the root comes first.
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) joined = paths::join_path(style, joined, *it);
  return joined;
}

bool exists(const files::FileSystem& fs, std::string_view path) {
  return fs.status(path_from_utf8(path), files::Links::follow).has_value();
}

// Empty when the path has no file name.
std::string_view name_of(std::string_view path) { return paths::file_name(style, path).value_or(""); }

// Claude Desktop: the fifth target, the library entry that Claude Desktop's index names as
// applied when it is not Velquor's own. Roles are found by file name, so several roots in the
// candidate list keep their meaning.
Result<std::optional<std::string>> applied_library_entry(const ProfileContext& context,
                                                         const std::vector<std::string>& candidates) {
  const std::string own_name = std::string(LIBRARY_ENTRY_ID) + ".json";
  std::optional<std::string> own_entry;
  std::optional<std::string> index;
  for (const std::string& candidate : candidates) {
    // Only the first candidate with each name is used.
    if (!own_entry && name_of(candidate) == own_name) own_entry = candidate;
    if (!index && name_of(candidate) == "_meta.json") index = candidate;
  }
  // Empty when no candidate carries Velquor's own entry name.
  const std::string first_folder =
      own_entry ? std::string(paths::parent_path(style, *own_entry).value_or("")) : std::string();

  // The applied entry must lie beside Velquor's own entry and be named by a UUID.
  const auto validated = [](std::string fifth, std::string_view folder) -> Result<std::optional<std::string>> {
    const std::string_view name = name_of(fifth);
    // The length check rejects a bare ".json"; the stem left after removing the extension must
    // parse as a UUID.
    const bool json_extension = name.size() > 5 && name.ends_with(".json");
    const std::string_view stem = json_extension ? name.substr(0, name.size() - 5) : std::string_view();
    if (!paths::paths_equal(style, paths::parent_path(style, fifth).value_or(""), folder) || !json_extension ||
        !parse_uuid(stem)) {
      return fail(profile_conflict());
    }
    return std::optional<std::string>(std::move(fifth));
  };

  // A recorded target list that still matches the candidates stays in use, even when Claude
  // Desktop has applied another entry since.
  auto stored = TRY(profile_store::load_stored(context.store, AgentId::claude_desktop));
  // Reuse needs a recorded original at least as long as the candidates, with each candidate,
  // canonicalised, matching the recorded path at its position; a candidate that cannot be
  // canonicalised ends the match.
  if (stored && stored->original && stored->original->size() >= candidates.size()) {
    bool same = true;
    for (std::size_t i = 0; i < candidates.size() && same; ++i) {
      auto canonical = canonical_target_path(*context.file_system, candidates[i]);
      same = canonical && same_path(*canonical, (*stored->original)[i].path);
    }
    if (same) {
      // Equal lengths mean the recorded list had no fifth target, so none is added.
      if (stored->original->size() == candidates.size()) return std::optional<std::string>();
      // The recorded path is canonical, so the folder it must lie in is taken canonical too.
      const std::string own = own_entry ? TRY(canonical_target_path(*context.file_system, *own_entry)) : std::string();
      // The recorded fifth path, at index candidates.size(), is checked again against the
      // canonical folder of Velquor's own entry.
      return validated((*stored->original)[candidates.size()].path, paths::parent_path(style, own).value_or(""));
    }
  }

  // No index candidate, an index file that does not exist, no string appliedId, or an appliedId
  // equal to Velquor's own id each mean there is no fifth target.
  if (!index) return std::optional<std::string>();
  const RawFile meta = TRY(read_raw_file(*context.file_system, *index));
  if (!meta.text) return std::optional<std::string>();
  const json::Value document = TRY(adapters::parse_config_document(*meta.text, "json"));
  const json::Value* applied = document.find("appliedId");
  if (applied == nullptr || !applied->is_string() || applied->as_string() == LIBRARY_ENTRY_ID) {
    return std::optional<std::string>();
  }
  const auto uuid = parse_uuid(applied->as_string());
  if (!uuid) return fail(profile_conflict());
  // The path uses format_uuid's spelling of the id, not the raw text from the index.
  return validated(paths::join_path(style, first_folder, format_uuid(*uuid) + ".json"), first_folder);
}

}  // namespace

AppError profile_conflict() {
  return make_app_error("PROFILE_CONFLICT", "本地配置或卡片已变化，请刷新后重新操作。未覆盖新的改动。", true);
}

bool same_path(std::string_view a, std::string_view b) { return paths::paths_equal(style, a, b); }

// Order matters: the same paths at other positions count as different.
bool same_target_paths(const std::vector<RawFile>& a, const std::vector<RawFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_path(a[i].path, b[i].path)) return false;
  }
  return true;
}

// Only the text is compared: two absent files are equal, and paths and stamps are ignored.
bool same_text(const RawFile& a, const RawFile& b) { return a.text == b.text; }

Result<std::vector<std::string>> resolve_agent_targets(const ProfileContext& context, AgentId agent) {
  std::vector<std::string> candidates = discovery::config_candidates(context.environment, agent, *context.file_system);
  // No candidates means no user configuration folder could be determined.
  if (candidates.empty()) return fail("HOME_UNAVAILABLE", "无法确定当前用户的配置目录。", true);
  // Target paths here use the environment's path style, while reads and comparisons elsewhere in
  // this file use the native style.
  const PathStyle env_style = context.environment.path_style();
  switch (agent) {
    case AgentId::codex: {
      const auto folder = paths::parent_path(env_style, candidates[0]);
      std::vector<std::string> targets{candidates[0]};
      // auth.json beside the config is the second Codex target; with no parent folder it is a bare
      // relative name.
      targets.push_back(folder ? paths::join_path(env_style, *folder, "auth.json") : std::string("auth.json"));
      return targets;
    }
    case AgentId::claude_code:
    case AgentId::workbuddy:
      return std::vector<std::string>{candidates[0]};
    case AgentId::opencode: {
      // With OPENCODE_CONFIG set, or only one candidate, the first candidate is used without
      // checking the second.
      if (context.environment.vars.contains("OPENCODE_CONFIG") || candidates.size() < 2) {
        return std::vector<std::string>{candidates[0]};
      }
      // An existing opencode.jsonc wins over an existing opencode.json.
      if (exists(*context.file_system, candidates[1])) return std::vector<std::string>{candidates[1]};
      return std::vector<std::string>{candidates[0]};
    }
    case AgentId::deepseek_harness: {
      const auto folder = paths::parent_path(env_style, candidates[0]);
      if (!folder) return fail(profile_conflict());
      // The patch file under profiles/desktop becomes one more target once that folder holds a
      // package.json or the patch already exists as a regular file.
      const std::string desktop = paths::join_path(env_style, *folder, "profiles/desktop");
      const std::string patch = paths::join_path(env_style, desktop, "cordis.patch.yml");
      if (discovery::is_regular_file(*context.file_system, paths::join_path(env_style, desktop, "package.json")) ||
          discovery::is_regular_file(*context.file_system, patch)) {
        candidates.push_back(patch);
      }
      return candidates;
    }
    case AgentId::claude_desktop: {
      auto fifth = TRY(applied_library_entry(context, candidates));
      if (fifth) candidates.push_back(std::move(*fifth));
      return candidates;
    }
  }
  // Reached only for an agent value no case handles; the candidates are returned as found.
  return candidates;
}

Result<std::string> canonical_target_path(const files::FileSystem& fs, std::string_view path) {
  // Links are not followed here, so a dangling link still counts as present; when final_path
  // cannot resolve it, the path falls through to the nearest existing folder, as for a missing
  // file.
  const auto info = fs.status(path_from_utf8(path), files::Links::no_follow);
  if (info) {
    auto canonical = fs.final_path(path_from_utf8(path));
    if (canonical) return utf8_of(*canonical);
  } else if (info.error().kind != files::FsErrorKind::not_found) {
    return fail("FILE_READ_ERROR", "无法读取本地配置。", true);
  }
  return path_below_existing_folder(fs, path);
}

Result<RawFile> read_raw_file(const files::FileSystem& fs, std::string_view path) {
  const auto info = fs.status(path_from_utf8(path), files::Links::no_follow);
  if (!info) {
    if (info.error().kind != files::FsErrorKind::not_found) return fail("FILE_READ_ERROR", "无法读取本地配置。", true);
    // A missing file gets no text and the stamp "absent" under a canonical path, so creating it
    // later changes the stamp.
    return RawFile{TRY(path_below_existing_folder(fs, path)), std::nullopt, "absent"};
  }
  // The recorded path is the identity's path from the guarded open, not the path that was asked
  // for.
  const profile_store::ConfigFileIdentity identity = TRY(profile_store::open_config_file(path_from_utf8(path), fs));
  profile_store::GuardedRead read = TRY(profile_store::read_config_file(identity, fs));
  // The modification time is taken after the read and follows links.
  const auto after = fs.status(identity.path, files::Links::follow);
  if (!after) return fail(profile_conflict());
  RawFile file;
  file.path = utf8_of(identity.path);
  // For example "hash:12.5:/path"; the path is part of the stamp, so the same content at another
  // path gives another stamp.
  file.stamp = read.content_hash + ":" + modified_text(after->modified) + ":" + file.path;
  // The byte order mark the reader reports is put back in front, so a text that is written back
  // keeps it.
  if (read.had_bom) {
    file.text = std::string(byte_order_mark);
    file.text->append(read.text);
  } else {
    file.text = std::move(read.text);
  }
  return file;
}

Result<std::vector<RawFile>> read_agent_targets(const ProfileContext& context, AgentId agent) {
  const std::vector<std::string> targets = TRY(resolve_agent_targets(context, agent));
  std::vector<RawFile> files;
  files.reserve(targets.size());
  // Any unreadable target fails the whole read; the order is the one resolve_agent_targets
  // returns.
  for (const std::string& target : targets) files.push_back(TRY(read_raw_file(*context.file_system, target)));
  return files;
}

Status write_raw_file(const files::FileSystem& fs, const RawFile& file) {
  // The target is read again first; when its resolved path differs from file.path, nothing is
  // written or removed.
  const RawFile current = TRY(read_raw_file(fs, file.path));
  if (!same_path(current.path, file.path)) return fail(profile_conflict());
  // No text means the file must not exist: already missing is success, otherwise it is removed.
  if (!file.text) {
    if (!current.text) return {};
    if (!fs.remove_file(path_from_utf8(file.path))) {
      return fail("WRITE_FAILED", "无法恢复原先不存在的配置文件。", true);
    }
    return {};
  }
  // max_target_text limits only writes; removing a file has no size check.
  if (file.text->size() > max_target_text) return fail("FILE_TOO_LARGE", "配置文件超过大小上限。", true);
  return config_writer::write_atomic(path_from_utf8(file.path), *file.text, fs);
}

}  // namespace velquor::profiles
