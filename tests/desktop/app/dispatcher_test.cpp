// The dispatcher's name table: every command of the contract, each once, and only exact,
// case-sensitive whole names.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "desktop/app/dispatcher.hpp"

namespace velquor::desktop {
namespace {

// The application's 30 command names.
constexpr std::array<std::string_view, 30> contract_commands = {
    "agents_scan",          "agent_launch",         "profiles_get",         "profile_save",
    "profile_note",         "profile_test",         "web_link_open",        "app_bootstrap",
    "profile_usage",        "site_save_key",        "provider_test",        "profile_switch",
    "site_get_status",      "site_remove_key",      "settings_update",      "app_check_update",
    "profile_documents",    "agent_check_update",   "app_install_update",   "profile_read_draft",
    "official_link_open",   "diagnostics_export",   "agent_probe_version",  "config_read_preview",
    "site_refresh_balance", "config_read_document", "config_choose_source", "config_reveal_source",
    "workbuddy_download_url", "profile_migrate_backup"};

TEST(DispatcherTest, TableHoldsExactlyTheContractsCommandsEachOnce) {
  std::set<std::string_view> seen;
  for (const auto& entry : command_table()) {
    EXPECT_NE(std::find(contract_commands.begin(), contract_commands.end(), entry.name), contract_commands.end())
        << entry.name;
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name << " listed twice";
    EXPECT_NE(entry.function, nullptr);
    EXPECT_EQ(find_command(entry.name), entry.function);
  }
  for (const std::string_view name : contract_commands) {
    EXPECT_NE(find_command(name), nullptr) << name << " is not in the table";
  }
  EXPECT_EQ(command_table().size(), contract_commands.size());
}

TEST(DispatcherTest, OnlyTheWholeExactNameMatches) {
  for (const std::string name : {"Settings_update", "SETTINGS_UPDATE", "settings_update ", " settings_update",
                                 "settings", "settings_updat", "settings_updatee",
                                 "settings_update_now_please", "", "agents_scan_12345678"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  EXPECT_EQ(find_command(std::string("settings_update\0", 16)), nullptr);
  // No command name has 21 bytes; the length alone rules such a name out.
  EXPECT_EQ(find_command(std::string(21, 'a')), nullptr);
}

}  // namespace
}  // namespace velquor::desktop
