#pragma once
// The jobs on SiteState: each holds the site store's mutex for its whole operation, network
// verification included.

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "desktop/jobs/lock_patterns.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop {

inline Result<contract::SiteStatus> site_status_job(SiteMutex& site) {
  return locked_job(site, [](std::unique_ptr<site::SiteStore>& store) { return store->site_status(); });
}

}  // namespace velquor::desktop
