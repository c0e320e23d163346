/*
 * Builds the process spec used to run an agent's command-line tool. ChildEnvironment collects name
 * and value pairs, and setting a name that is already present overwrites that entry where it
 * stands. child_search_folders assembles the child's PATH folders. agent_command layers, in order,
 * the inherited variables, the snapshot's variables, a default PATHEXT, the rebuilt PATH and fixed
 * switches. Because each set replaces earlier values, that order decides which source wins.
 */
#include "infrastructure/versions/agent_command.hpp"

#include "core/paths/path_list.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "platform/environment.hpp"
#include "platform/system_folders.hpp"

namespace velquor::versions {

namespace {

// Only ASCII letters are folded, so on Windows names that differ only in the case of non-ASCII
// letters still count as different.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ChildEnvironment::same_name(std::string_view a, std::string_view b) const {
  // POSIX names match byte for byte, while Windows names match regardless of ASCII case, so "Path"
  // equals "PATH".
  if (style_ != paths::PathStyle::windows) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

void ChildEnvironment::set(std::string_view name, std::string_view value) {
  for (auto& [existing, old_value] : entries_) {
    if (same_name(existing, name)) {
      // The stored name takes the newest spelling, so setting "PATH" over an inherited "Path"
      // leaves one entry, spelled "PATH", at its first position.
      existing = std::string(name);
      old_value = std::string(value);
      return;
    }
  }
  // A new name is appended, so entries keep the order in which each name was first set.
  entries_.emplace_back(std::string(name), std::string(value));
}

const std::string* ChildEnvironment::find(std::string_view name) const {
  for (const auto& [existing, value] : entries_) {
    if (same_name(existing, name)) return &value;
  }
  return nullptr;
}

std::vector<std::string> child_search_folders(std::string_view executable, const AgentEnvironment& env,
                                              const files::FileSystem& fs) {
  const paths::PathStyle style = env.path_style();
  std::vector<std::string> folders;
  // An executable named without a folder has no parent or an empty one and adds nothing.
  if (auto parent = paths::parent_path(style, executable); parent && !parent->empty()) {
    folders.emplace_back(*parent);
  }
  folders.insert(folders.end(), env.path.begin(), env.path.end());
  if (style == paths::PathStyle::windows) {
    for (std::string& folder : discovery::npm_bin_dirs(env, fs)) folders.push_back(std::move(folder));
  } else {
    for (std::string_view folder : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"}) folders.emplace_back(folder);
  }
  return folders;
}

platform::ProcessSpec agent_command(std::string_view executable, const AgentEnvironment& env,
                                    const EnvironmentReader& read_own, const files::FileSystem& fs) {
  const paths::PathStyle style = env.path_style();
  ChildEnvironment child(style);
  for (std::string_view name : inherited_variables) {
    // Names missing from Velquor's environment are skipped.
    if (auto value = read_own(name)) child.set(name, *value);
  }
  // Set after the inherited variables, so a snapshot variable of the same name replaces the
  // inherited value.
  for (const auto& [name, value] : env.vars) child.set(name, value);
  // When Velquor's own PATHEXT is unset or empty, this default also replaces any PATHEXT the
  // snapshot supplied.
  if (auto own = read_own("PATHEXT"); !own || own->empty()) child.set("PATHEXT", ".COM;.EXE;.BAT;.CMD");
  // When the folders cannot be joined, a PATH taken from the snapshot's variables is left in
  // place.
  if (auto path = paths::join_path_list(style, child_search_folders(executable, env, fs))) child.set("PATH", *path);
  // The switches come last, so they override same-named variables from either source.
  child.set("NO_COLOR", "1");
  child.set("DISABLE_AUTOUPDATER", "1");
  child.set("OPENCODE_DISABLE_AUTOUPDATE", "true");
  child.set("OPENCODE_DISABLE_MODELS_FETCH", "true");

  platform::ProcessSpec spec;
  spec.program = std::string(executable);
  spec.environment = child.entries();
  spec.working_directory = platform::system_temp_directory();
  return spec;
}

platform::ProcessSpec agent_command(std::string_view executable, const AgentEnvironment& env) {
  return agent_command(executable, env, platform::read_environment_variable);
}

}  // namespace velquor::versions
