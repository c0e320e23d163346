/*
 * Supplies the update configuration: the test override when one was set, otherwise the feed and
 * public key from the build settings.
 */
#include "desktop/lib/update_services.hpp"

#include <mutex>

#include "build_settings.hpp"

namespace velquor::desktop {
namespace {

std::mutex override_mutex;
std::optional<UpdateConfiguration> testing_override;

}  // namespace

UpdateConfiguration built_in_update_configuration() {
  {
    std::lock_guard lock(override_mutex);
    // Once set, the override replaces the build settings.
    if (testing_override) return *testing_override;
  }
  UpdateConfiguration configuration;
  // An empty feed leaves endpoints empty, meaning updates are not configured.
  if (!build_settings::update_feed.empty()) configuration.endpoints.emplace_back(build_settings::update_feed);
  configuration.pubkey = std::string(build_settings::update_public_key);
  return configuration;
}

void set_update_configuration_for_testing(UpdateConfiguration configuration) {
  std::lock_guard lock(override_mutex);
  testing_override = std::move(configuration);
}

}  // namespace velquor::desktop
