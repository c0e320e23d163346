/*
 * Builds the command layer. default_services assembles this build's service builders from the
 * overrides. setup_app then runs fixed steps, registering one state object per service area in a
 * StateRegistry before handing it, with the runtime options, to a CommandLayer. Update services
 * are completed first, then the data directory and the shared metadata database are opened, and
 * any failure returns its error at once. The three-argument setup_app wraps the two-argument one
 * with default services and the shell's dialogs.
 */
#include "desktop/app/setup.hpp"

#include <system_error>

#include "application/profiles/local_profile_service.hpp"
#include "application/sources/native_source_registry.hpp"
#include "desktop/app/dispatcher.hpp"
#include "desktop/lib/app_states.hpp"
#include "desktop/lib/initial_inventory.hpp"
#include "infrastructure/codex_catalog/catalog_read.hpp"
#include "infrastructure/probes/probe_endpoint.hpp"
#include "infrastructure/settings_store/settings_store.hpp"
#include "infrastructure/site/usage_client.hpp"
#include "infrastructure/versions/version_probe.hpp"
#include "platform/files/file_system.hpp"
#include "platform/restart.hpp"

namespace velquor::desktop {
namespace {

AppError data_directory_unavailable(const std::filesystem::path& data_dir, const files::FsError& error) {
  // The OS error code becomes the system's message text, shown in parentheses after the path.
  const std::string reason = std::system_category().message(error.code);
  return make_app_error("APP_DATA_UNAVAILABLE", "无法创建应用数据目录：" + data_dir.string() + "（" + reason + "）",
                        true);
}

// The update services with what the caller left empty filled in.
std::shared_ptr<const UpdateServices> complete_update_services(UpdateServices updates,
                                                               const std::filesystem::path& data_dir) {
  // Fallback order for the program path: the caller's value, then the configuration's, then the
  // running executable. The result is an empty path when even that is unavailable.
  if (updates.installed_executable.empty() && updates.configuration) {
    updates.installed_executable = updates.configuration->installed_executable;
  }
  if (updates.installed_executable.empty()) {
    updates.installed_executable = platform::current_executable().value_or(std::filesystem::path());
  }
  if (updates.staging_folder.empty()) updates.staging_folder = data_dir / "updates";
  if (!updates.restart) {
    // Built after the path is settled, so it captures the final program by value; the result of
    // restart_as is discarded.
    updates.restart = [program = updates.installed_executable] { (void)platform::restart_as(program); };
  }
  return std::make_shared<const UpdateServices>(std::move(updates));
}

}  // namespace

Services default_services(const ServiceOverrides& overrides) {
  Services services;
  site::ServiceEndpoint service = site::built_in_service();
  // Only a given origin replaces the built-in one. The CA file is taken from the overrides
  // unconditionally, so an absent one clears any built-in value.
  if (overrides.api_origin) service.api_origin = *overrides.api_origin;
  service.ca_file = overrides.ca_file;
  services.open_site_store = site::site_store_opener(service);
  services.usage_queries = site::usage_queries(service);
  // Derived from the possibly overridden origin, so an origin O gives O/v1, replacing the struct's
  // default.
  services.service_api_base = service.api_origin + "/v1";
  services.run_probe = [ca_file = overrides.ca_file](contract::ProbeRequest request) {
    return probes::run_probe(std::move(request), ca_file);
  };
  services.new_profile_service = profiles::new_profile_service;
  // The OpenCode probe gets flags of its own: it neither waits for nor blocks agent_probe_version.
  services.profile_tools.opencode_version = [](const AgentEnvironment& environment) -> std::optional<std::string> {
    versions::VersionFlags flags{};
    auto status = versions::detect_agent_version(flags, environment, AgentId::opencode);
    // A failed detection yields nullopt rather than an error.
    return status ? status->version : std::nullopt;
  };
  services.profile_tools.bundled_codex_catalog = [](const AgentEnvironment& environment) {
    return codex_catalog::load_codex_catalog(environment);
  };
  services.updates.configuration = built_in_update_configuration();
  services.new_source_registry = [] { return sources::new_native_source_registry(); };
  return services;
}

CommandLayer::CommandLayer(std::shared_ptr<const StateRegistry> states, const RuntimeOptions& runtime)
    : states_(std::move(states)), runtime_(runtime) {}

bool CommandLayer::dispatch_command(Invocation invocation) {
  return desktop::dispatch_command(handle(), std::move(invocation));
}

Result<std::shared_ptr<CommandLayer>> setup_app(const std::filesystem::path& data_dir, const Services& services) {
  auto states = std::make_shared<StateRegistry>();
  UpdatesState updates;
  updates.services = complete_update_services(services.updates, data_dir);
  // Registered first; on any later failure the whole registry is dropped with the returned error.
  states->manage(std::move(updates));

  // Missing parents are created too, all with owner-only visibility.
  if (auto created = files::create_directories(files::native_file_system(), data_dir, files::Visibility::owner_only); !created) {
    return fail(data_directory_unavailable(data_dir, created.error()));
  }
  // The settings store and, when a builder exists, the site store both open this same database
  // file.
  const std::filesystem::path database = data_dir / "metadata.sqlite3";
  auto settings = TRY(settings_store::open_settings_store(database));
  // A failure here drops the settings store, closing its connection, before the error leaves.
  std::unique_ptr<site::SiteStore> site_store;
  if (services.open_site_store) site_store = TRY(services.open_site_store(database));

  // Captured even when no profile service is built; it then goes unused.
  AgentEnvironment environment = services.capture_agent_environment();
  std::unique_ptr<profiles::ProfileService> profile_service;
  if (services.new_profile_service) {
    profile_service = services.new_profile_service(std::move(environment), data_dir / "profiles");
  }

  // A missing builder leaves null inside ProfilesMutex; the profile tools are copied into a shared
  // const object.
  states->manage(ProfilesState{std::make_shared<ProfilesMutex>(std::move(profile_service)),
                               std::make_shared<const ProfileTools>(services.profile_tools)});
  states->manage(VersionState{std::make_shared<versions::VersionFlags>()});
  states->manage(ProbeState{std::make_shared<ProbeMutex>(), services.run_probe, services.service_api_base});
  states->manage(SiteState{std::make_shared<SiteMutex>(std::move(site_store)),
                           std::make_shared<const site::UsageQueries>(services.usage_queries)});
  states->manage(DialogState{services.file_dialogs});

  std::unique_ptr<sources::ConfigSourceRegistry> registry;
  if (services.new_source_registry) registry = services.new_source_registry();
  // The backend takes the settings store, the registry (null without a builder) and an initial
  // inventory of every agent.
  Backend backend{std::move(settings), std::move(registry), initial_inventory(all_agents)};
  states->manage(BackendState{std::make_shared<BackendMutex>(std::move(backend))});

  return std::make_shared<CommandLayer>(std::move(states), services.runtime);
}

Result<std::shared_ptr<Application>> setup_app(const std::filesystem::path& data_dir,
                                               std::shared_ptr<FileDialogs> file_dialogs,
                                               const ServiceOverrides& overrides) {
  Services services = default_services(overrides);
  services.file_dialogs = std::move(file_dialogs);
  auto layer = TRY(setup_app(data_dir, services));
  // The CommandLayer pointer is converted to its Application base, moving ownership without
  // another allocation.
  return std::shared_ptr<Application>(std::move(layer));
}

}  // namespace velquor::desktop
