/*
 * Asks an update service for one platform's installer address, reads the "url" field of its JSON
 * reply, and returns that address only after it passes every check: https, exactly the expected
 * host, no port, credentials, query, fragment or opaque path, the platform's folder prefix and its
 * file ending. A macOS link ending in .zip is rewritten to the matching .dmg before it is
 * returned. Any failure along the way, whether network, status, JSON or address, ends in the same
 * error with no cause attached.
 */
#include "infrastructure/versions/workbuddy_link.hpp"

#include <algorithm>

#include "build_settings.hpp"
#include "core/json/reader.hpp"
#include "core/url/url.hpp"

namespace velquor::versions {
namespace {

struct PlatformRow {
  std::string_view query;
  std::string_view folder;
  bool macos;
};

// win_x64 breaks out of the switch to the final return, which also catches any value outside the
// enumeration. Example: mac_arm64 gives the query "workbuddy-darwin-arm64" and the folder
// "darwin-arm64".
PlatformRow row_of(WorkbuddyPlatform platform) {
  switch (platform) {
    case WorkbuddyPlatform::mac_arm64: return {"workbuddy-darwin-arm64", "darwin-arm64", true};
    case WorkbuddyPlatform::mac_x64: return {"workbuddy-darwin-x64", "darwin-x64", true};
    case WorkbuddyPlatform::win_x64: break;
  }
  return {"workbuddy-win32-x64-user", "win32-x64-user", false};
}

// Every failure path returns this one error, so callers never learn which check failed.
tl::unexpected<AppError> link_failed() {
  return fail("DOWNLOAD_LINK_FAILED", "无法获取官方下载链接，请稍后重试或前往官网。", true);
}

// The path as the URL serializer writes it.
std::string path_text(const url::Url& address) {
  // Joins the segments with a leading slash, and an empty path gives "". Example:
  // {"workbuddy","saas","darwin-x64","WorkBuddy-2.zip"} gives
  // "/workbuddy/saas/darwin-x64/WorkBuddy-2.zip".
  std::string path;
  for (const std::string& segment : address.path) path += "/" + segment;
  return path;
}

}  // namespace

WorkbuddyEndpoints built_in_workbuddy_endpoints() {
  return WorkbuddyEndpoints{std::string(build_settings::workbuddy_update_origin),
                            std::string(build_settings::workbuddy_download_host)};
}

Result<std::string> workbuddy_download_link(WorkbuddyPlatform platform, const WorkbuddyEndpoints& endpoints,
                                            const http::ClientOptions& client) {
  const PlatformRow row = row_of(platform);
  http::ClientOptions options = client;
  // A caller's larger body limit is lowered to 65,536 bytes, while a smaller one is kept.
  options.body_limit = std::min(options.body_limit, workbuddy_reply_limit);
  // The query values are letters, digits and hyphens: form-encoding leaves them as they are.
  const http::Request request{"GET", endpoints.update_origin + "/v2/update?platform=" + std::string(row.query), {},
                              std::nullopt};
  const auto reply = http::Client(options).send(request);
  if (!reply || (reply->head.status >= 400 && reply->head.status <= 599)) return link_failed();

  // A reply that repeats a key is refused outright instead of one of the copies being picked.
  const auto metadata = json::read(reply->body, json::ReadOptions{json::DuplicateKeys::refuse, 128});
  if (!metadata || !metadata->is_object()) return link_failed();
  const json::Value* link = metadata->find("url");
  if (link == nullptr || !link->is_string()) return link_failed();
  auto address = url::parse_absolute(link->as_string());
  if (!address || address->scheme != "https" || address->host != endpoints.download_host || address->port ||
      !address->username.empty() || !address->password.empty() || address->query || address->fragment ||
      address->opaque_path) {
    return link_failed();
  }
  const std::string path = path_text(*address);
  // The prefix ends in "WorkBuddy-", so the file name itself must start with it as well as sit in
  // the platform's folder.
  const std::string prefix = "/workbuddy/saas/" + std::string(row.folder) + "/WorkBuddy-";
  if (!path.starts_with(prefix)) return link_failed();
  if (row.macos) {
    if (path.ends_with(".zip")) {
      // The whole path ends in ".zip", which has no slash in it, so the last segment holds at
      // least those four bytes. Example: "WorkBuddy-2.zip" becomes "WorkBuddy-2.dmg".
      address->path.back().replace(address->path.back().size() - 4, 4, ".dmg");
    } else if (!path.ends_with(".dmg")) {
      return link_failed();
    }
  } else if (!path.ends_with(".exe")) {
    return link_failed();
  }
  // Serialized again from the parsed address, so a rewritten .dmg ending is included.
  return address->href();
}

}  // namespace velquor::versions
