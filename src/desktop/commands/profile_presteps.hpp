#pragma once
// The two pre-steps of the profile commands: keep the OpenCode version the profile service caches
// current, and load the model catalog the installed Codex ships into it. The probe and the Codex
// process run with no lock held; only the short jobs that read or store the cache take the
// ProfilesState mutex.

#include <asio/awaitable.hpp>

#include "core/result.hpp"
#include "desktop/lib/app_handle.hpp"

namespace velquor::desktop {

// Probes OpenCode when the cached version is missing or 30 seconds old (always with `force`).
// Never fails: every error on the way is dropped.
asio::awaitable<void> refresh_opencode_version(AppHandle app, bool force);

// CODEX_CATALOG_UNAVAILABLE, or the storing job's error.
asio::awaitable<Status> load_bundled_codex_catalog(AppHandle app);

}  // namespace velquor::desktop
