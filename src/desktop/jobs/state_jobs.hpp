#pragma once
// run_backend_job and run_site_job: clone the state object's handle (no lock), move it with the
// job's inputs onto the blocking pool, and await the job there.

#include <utility>

#include "desktop/jobs/await_job.hpp"
#include "desktop/lib/app_handle.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop {

// Job: (BackendMutex&) -> Result<X>.
template <typename Job>
auto run_backend_job(const AppHandle& app, Job job) {
  return await_job(*app.runtime, [handle = app.state<BackendState>().backend, job = std::move(job)]() mutable {
    return job(*handle);
  });
}

// Job: (SiteMutex&) -> Result<X>.
template <typename Job>
auto run_site_job(const AppHandle& app, Job job) {
  return await_job(*app.runtime, [handle = app.state<SiteState>().store, job = std::move(job)]() mutable {
    return job(*handle);
  });
}

}  // namespace velquor::desktop
