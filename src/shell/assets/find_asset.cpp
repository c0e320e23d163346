/*
 * Finds an embedded asset by binary search, which relies on embedded_assets() being sorted by
 * path; lower_bound gives the first path not below the query, and an exact comparison decides the
 * match.
 */
#include <algorithm>

#include "shell/assets/embedded_assets.hpp"

namespace velquor::shell {

const EmbeddedAsset* find_asset(std::string_view path) {
  const auto assets = embedded_assets();
  const auto it = std::lower_bound(assets.begin(), assets.end(), path,
                                   [](const EmbeddedAsset& asset, std::string_view p) { return asset.path < p; });
  return it != assets.end() && it->path == path ? &*it : nullptr;
}

}  // namespace velquor::shell
