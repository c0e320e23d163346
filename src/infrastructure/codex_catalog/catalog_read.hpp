#pragma once
// Codex's own model catalog, as Codex knows it: its model cache (models_cache.json in its home
// folder) when that is present and well formed, otherwise what the installed Codex prints for
// `debug models --bundled`, run with an empty private home of its own so that nothing is written
// into the user's Codex folders.

#include <chrono>
#include <optional>
#include <string>

#include "core/json/value.hpp"
#include "core/result.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "platform/files/file_system.hpp"
#include "platform/process/process.hpp"

namespace velquor::codex_catalog {

inline constexpr std::size_t catalog_byte_limit = 2 * 1024 * 1024;
inline constexpr std::chrono::milliseconds catalog_run_limit{15000};

struct CatalogServices {
  const files::FileSystem* fs = &files::native_file_system();
  EnvironmentReader read_own;  // Velquor's own environment; the process's when empty
  platform::RunLimits limits{catalog_run_limit, catalog_byte_limit, catalog_byte_limit};
  // Where the private home is made; the system's temporary folder when empty.
  std::string temporary_parent;
};

AppError codex_catalog_unavailable();

// {"models": [...]} from the cache: a non-empty array of objects with distinct, non-blank string
// slugs; the cache's other top-level members are dropped. Nothing when the cache is missing,
// unreadable, over 2 MiB or not such a document.
std::optional<json::Value> read_models_cache(const AgentEnvironment& env,
                                             const files::FileSystem& fs = files::native_file_system());

// The cache's catalog, else the catalog command's output (any JSON value). CODEX_CATALOG_UNAVAILABLE
// when Codex is not installed, the command cannot run, fails, runs too long, prints too much or
// prints no JSON. The private home is removed on every way out.
Result<json::Value> load_codex_catalog(const AgentEnvironment& env, const CatalogServices& services = {});

}  // namespace velquor::codex_catalog
