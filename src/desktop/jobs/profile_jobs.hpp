#pragma once
// Profile jobs: each takes the ProfilesState mutex (waiting), refuses with UPDATE_BUSY while an
// application update installs, and calls one use case of the profile service.

#include <utility>

#include "desktop/jobs/await_job.hpp"
#include "desktop/jobs/lock_patterns.hpp"
#include "desktop/lib/app_handle.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop {

// Operation: (profiles::ProfileService&) -> Result<X>. The handles are cloned without a lock
// and moved into the job.
template <typename Operation>
auto run_profile_job(const AppHandle& app, Operation operation) {
  auto service = app.state<ProfilesState>().service;
  auto installing = app.state<UpdatesState>().installing;
  return await_job(*app.runtime, [service = std::move(service), installing = std::move(installing),
                                  operation = std::move(operation)]() mutable {
    return profile_job(*service, *installing, operation);
  });
}

}  // namespace velquor::desktop
