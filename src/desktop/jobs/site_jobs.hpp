#pragma once
// The jobs on SiteState: each holds the site store's mutex for its whole operation, network
// verification included.

#include <cstdint>
#include <utility>

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "desktop/jobs/lock_patterns.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop {

// A locking job on the site store; a build without one answers LOCAL_CORE_UNAVAILABLE.
template <typename Operation>
Result<contract::SiteStatus> site_job(SiteMutex& site, Operation&& operation) {
  return locked_job(site, [&](std::unique_ptr<site::SiteStore>& store) -> Result<contract::SiteStatus> {
    if (!store) return fail(local_core_unavailable());
    return operation(*store);
  });
}

inline Result<contract::SiteStatus> site_status_job(SiteMutex& site) {
  return site_job(site, [](site::SiteStore& store) { return store.site_status(); });
}

// The key is wiped on every road, a broken lock included (the buffer goes with the closure).
inline Result<contract::SiteStatus> save_site_key_job(SiteMutex& site, SecretBuffer key, std::uint64_t expected,
                                                      bool save_unverified) {
  return site_job(site, [&](site::SiteStore& store) {
    return store.save_site_key(std::move(key), expected, save_unverified);
  });
}

inline Result<contract::SiteStatus> site_refresh_balance_job(SiteMutex& site, std::uint64_t expected) {
  return site_job(site, [&](site::SiteStore& store) { return store.refresh_site_balance(expected); });
}

inline Result<contract::SiteStatus> site_remove_key_job(SiteMutex& site, std::uint64_t expected) {
  return site_job(site, [&](site::SiteStore& store) { return store.remove_site_key(expected); });
}

}  // namespace velquor::desktop
