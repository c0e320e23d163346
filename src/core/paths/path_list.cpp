/*
 * Joins folders in order, writing the style's separator before every folder but the first, and
 * gives up at the first folder that split_path_list could not give back unchanged. An empty folder
 * list gives an empty string.
 */
#include "core/paths/path_list.hpp"

namespace velquor::paths {

std::optional<std::string> join_path_list(PathStyle style, const std::vector<std::string>& folders) {
  std::string list;
  bool first = true;
  for (const std::string& folder : folders) {
    if (!first) list += style == PathStyle::windows ? ';' : ':';
    first = false;
    if (style == PathStyle::windows) {
      if (folder.find('"') != std::string::npos) return std::nullopt;
      if (folder.find(';') != std::string::npos) {
        // Quoting keeps this folder's ';' from ending it, and split_path_list drops the quotes
        // again.
        list += '"' + folder + '"';
        continue;
      }
    } else if (folder.find(':') != std::string::npos) {
      return std::nullopt;
    }
    list += folder;
  }
  return list;
}

}  // namespace velquor::paths
