// The setup hook: the data directory, the two opening steps that can fail, and the state
// objects as they are at start.

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/layer_fixture.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop::testing {
namespace {

using SetupTest = LayerTest;

// On a fresh folder, setup creates the data directory and a settings database whose row with id 1
// starts at revision 0. The profiles folder is only named at setup, not created.
TEST_F(SetupTest, CreatesTheDataDirectoryAndTheDatabaseOnFirstStart) {
  set_up_layer();
  EXPECT_TRUE(std::filesystem::is_directory(data_dir()));
  EXPECT_EQ(query_text(database(), "SELECT revision FROM app_settings WHERE id=1"), "0");
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "profiles"));
}

TEST_F(SetupTest, UsesAnExistingDataDirectoryAsItIs) {
  // A file already inside the data directory must come through setup unchanged, so setup may not
  // clear or recreate a directory that already exists.
  std::filesystem::create_directories(data_dir());
  { std::ofstream(data_dir() / "keep.txt") << "left alone"; }
  set_up_layer();
  std::ifstream kept(data_dir() / "keep.txt");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "left alone");
}

TEST_F(SetupTest, StateObjectsStartClear) {
  set_up_layer();
  // Every shared state object starts idle: no install or update check running, no pending update,
  // all version flags clear, the probe slot free, and the backend inventory holding six entries.
  const auto app = layer_->handle();
  const auto& updates = app.state<UpdatesState>();
  EXPECT_FALSE(updates.installing->load());
  EXPECT_FALSE(updates.busy->load());
  EXPECT_FALSE(updates.pending_update->lock().value()->has_value());
  for (const auto& flag : *app.state<VersionState>().flags) EXPECT_FALSE(flag.load());
  // try_lock yields a value only when the slot is free. The guard it returns is a temporary, so
  // the slot is free again once this line ends.
  EXPECT_TRUE(app.state<ProbeState>().slot->try_lock().has_value());
  auto backend = app.state<BackendState>().backend->lock();
  ASSERT_TRUE(backend.has_value());
  EXPECT_EQ((*backend)->inventory.size(), 6u);
}

TEST_F(SetupTest, DataDirectoryThatCannotBeCreatedFailsTheStart) {
  // A regular file sits where the data directory belongs, so creating the inner directory beneath
  // it fails, and the error text must name that path component.
  std::filesystem::create_directories(folder_ / "data");
  { std::ofstream(folder_ / "data" / "dev.norrow.desktop") << "a file where the folder belongs"; }
  auto layer = setup_app(data_dir() / "inner", Services{});
  ASSERT_FALSE(layer.has_value());
  EXPECT_EQ(layer.error().code, "APP_DATA_UNAVAILABLE");
  EXPECT_NE(display_text(layer.error()).find("dev.norrow.desktop"), std::string::npos);
}

TEST_F(SetupTest, UnreadableDatabaseFailsTheStartWithTheSettingsError) {
  // 4096 bytes of 'x' are not an SQLite database, so opening the settings store fails and setup
  // reports the settings error, shown as code, colon, message.
  std::filesystem::create_directories(data_dir());
  { std::ofstream(database(), std::ios::binary) << std::string(4096, 'x'); }
  auto layer = setup_app(data_dir(), Services{});
  ASSERT_FALSE(layer.has_value());
  EXPECT_EQ(display_text(layer.error()), "METADATA_UNAVAILABLE: 无法读写应用设置，请检查应用数据目录权限。");
}

TEST_F(SetupTest, SiteStoreFailureFailsTheStartAfterTheSettingsStoreOpened) {
  // The site store opens only after the settings store. The hook reads revision 0 through the same
  // database path, and its error, retryable flag included, comes back from setup unchanged.
  Services services;
  bool settings_existed = false;
  services.open_site_store = [&](const std::filesystem::path& database) -> Result<std::unique_ptr<site::SiteStore>> {
    settings_existed = query_text(database, "SELECT revision FROM app_settings") == "0";
    return fail("NETWORK_UNAVAILABLE", "无法初始化安全 HTTPS 客户端。", true);
  };
  auto layer = setup_app(data_dir(), services);
  ASSERT_FALSE(layer.has_value());
  EXPECT_EQ(layer.error(), make_app_error("NETWORK_UNAVAILABLE", "无法初始化安全 HTTPS 客户端。", true));
  EXPECT_TRUE(settings_existed);
}

TEST_F(SetupTest, ProfileServiceGetsTheSnapshotAndTheStoreFolder) {
  // The factory receives the captured environment snapshot, and data_dir()/profiles as its folder.
  // That is the path the first-start test finds absent, so the service is given the path before
  // the folder exists.
  Services services;
  services.capture_agent_environment = [] {
    AgentEnvironment environment;
    environment.home = "/home/someone";
    return environment;
  };
  std::optional<std::string> seen_home;
  std::filesystem::path seen_folder;
  services.new_profile_service = [&](AgentEnvironment environment,
                                     std::filesystem::path folder) -> std::unique_ptr<profiles::ProfileService> {
    seen_home = environment.home;
    seen_folder = std::move(folder);
    return nullptr;
  };
  set_up_layer(std::move(services));
  EXPECT_EQ(seen_home, "/home/someone");
  EXPECT_EQ(seen_folder, data_dir() / "profiles");
}

}  // namespace
}  // namespace velquor::desktop::testing
