#pragma once
// The official download address of the WorkBuddy installer for a platform, asked of WorkBuddy's
// update service and handed back only when it is one of the vendor's installer downloads for
// exactly that platform: https, the download host, no port, user, query or fragment, the
// platform's folder and file ending (a macOS .zip is answered as its .dmg).

#include <string>

#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/http/http_client.hpp"

namespace velquor::versions {

inline constexpr std::uint64_t workbuddy_reply_limit = 65536;

struct WorkbuddyEndpoints {
  std::string update_origin;  // https origin of the update service
  std::string download_host;  // the one host installer addresses may name
};

WorkbuddyEndpoints built_in_workbuddy_endpoints();

// DOWNLOAD_LINK_FAILED for every failure, without its cause.
Result<std::string> workbuddy_download_link(WorkbuddyPlatform platform,
                                            const WorkbuddyEndpoints& endpoints = built_in_workbuddy_endpoints(),
                                            const http::ClientOptions& client = {});

}  // namespace velquor::versions
