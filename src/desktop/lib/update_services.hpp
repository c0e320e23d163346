#pragma once
// What the update commands are given: the update configuration (a feed address and a minisign
// public key, build settings of the release build), the self-update component, and the restart.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/updates/updater.hpp"

namespace velquor::desktop {

struct UpdateConfiguration {
  // Feed addresses; only the first is used. Empty: updates are not configured.
  std::vector<std::string> endpoints;
  std::string pubkey;
  // The test build's own CA for its loopback feed; the system's store otherwise.
  std::optional<std::string> ca_file;
  // The test build's stand-in for the installed program; empty: the running program.
  std::filesystem::path installed_executable;
};

using PrepareUpdater =
    std::function<updates::UpdateResult<std::unique_ptr<updates::Updater>>(updates::UpdaterSettings)>;

struct UpdateServices {
  // None: the configuration could not be read.
  std::optional<UpdateConfiguration> configuration;
  PrepareUpdater prepare_updater = updates::prepare_updater;
  // The running program, which an install on Linux replaces, and where installers are staged.
  std::filesystem::path installed_executable;
  std::filesystem::path staging_folder;
  // Starts the installed program in place of this process; returns only when that failed.
  std::function<void()> restart;
};

// This build's configuration (from its build settings), or the one the test build was given.
UpdateConfiguration built_in_update_configuration();

// The test build only: a feed, key and CA of its own, set before the application starts.
void set_update_configuration_for_testing(UpdateConfiguration configuration);

}  // namespace velquor::desktop
