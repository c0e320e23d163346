#pragma once
// The setup hook with its services named, so that tests (and the later parts of the
// application) choose what each state object holds.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "adapters/common/product_constants.hpp"
#include "application/profiles/profile_service.hpp"
#include "application/sources/config_source_registry.hpp"
#include "core/result.hpp"
#include "desktop/bridge/application.hpp"
#include "desktop/lib/app_handle.hpp"
#include "desktop/lib/app_states.hpp"
#include "desktop/lib/file_dialogs.hpp"
#include "desktop/lib/runtime.hpp"
#include "desktop/lib/update_services.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/probes/run_probe.hpp"
#include "infrastructure/site/site_store.hpp"
#include "infrastructure/site/usage_queries.hpp"

namespace velquor::desktop {

// Builders of the services behind the state objects. An empty builder stands for a service that
// does not exist yet: its state object then holds null, and no command that needs it is in the
// dispatcher's table.
struct Services {
  site::OpenSiteStore open_site_store;
  // Empty functions stand for a build that cannot reach the service.
  site::UsageQueries usage_queries;
  probes::RunProbe run_probe;
  std::string service_api_base = std::string(adapters::product_api_origin) + "/v1";
  profiles::NewProfileService new_profile_service;
  ProfileTools profile_tools;
  sources::NewSourceRegistry new_source_registry;
  // Empty configuration and restart: the defaults of setup_app (this build's feed and key, a
  // restart of the installed program).
  UpdateServices updates;
  std::shared_ptr<FileDialogs> file_dialogs;
  std::function<AgentEnvironment()> capture_agent_environment = [] { return velquor::capture_agent_environment(); };
  RuntimeOptions runtime;
};

// What this build provides.
Services default_services(const ServiceOverrides& overrides = {});

// The command layer: owns the runtime, registered states, and the dispatcher entry point.
class CommandLayer final : public Application {
 public:
  CommandLayer(std::shared_ptr<const StateRegistry> states, const RuntimeOptions& runtime);

  bool dispatch_command(Invocation invocation) override;

  AppHandle handle() { return AppHandle{&runtime_, states_}; }

 private:
  std::shared_ptr<const StateRegistry> states_;
  // Last, so it is destroyed first: its threads are joined before the states go.
  CommandRuntime runtime_;
};

// The data directory is created (with any missing parents) when missing; the setup steps run in
// order and the first error ends the hook.
Result<std::shared_ptr<CommandLayer>> setup_app(const std::filesystem::path& data_dir, const Services& services);

}  // namespace velquor::desktop
