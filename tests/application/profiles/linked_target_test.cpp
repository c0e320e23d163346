// A configuration file that is a symbolic link into a dotfiles folder (as dotfile managers keep
// them): the switch writes the file the link resolves to and leaves the link in place, both ways.

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "profile_fixture.hpp"

namespace velquor::profiles {
namespace {

using testing::ProfileMachine;
using testing::fixture_text;
using testing::read_whole_file;
using testing::write_whole_file;

TEST(LinkedTarget, TheSwitchWritesThroughTheLinkAndKeepsIt) {
  ProfileMachine machine;
  machine.install("codex");
  const auto dotfiles = machine.home() / "dotfiles/codex";
  const auto config = machine.home() / ".codex/config.toml";
  const auto auth = machine.home() / ".codex/auth.json";
  write_whole_file(dotfiles / "config.toml", fixture_text("codex_config.toml"));
  write_whole_file(auth, fixture_text("codex_auth.json"));
  if (!velquor::testing::make_symlink(dotfiles / "config.toml", config)) GTEST_SKIP() << "no symbolic links on this system";

  LocalProfileService service = machine.service();
  service.cache_bundled_codex_catalog(*json::read(fixture_text("codex_catalog.json")));
  const contract::ProfileCard card = service.list_profile_cards().front();
  ASSERT_FALSE(card.error) << *card.error;

  auto saved = service.save_profile(AgentId::codex, card.revision, std::string("sk-velquor-link-0123456789"),
                                    "gpt-6-astra", true, {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->active, "site");
  ASSERT_TRUE(std::filesystem::is_symlink(config));
  EXPECT_EQ(std::filesystem::read_symlink(config), dotfiles / "config.toml");
  EXPECT_NE(read_whole_file(dotfiles / "config.toml"), fixture_text("codex_config.toml"));
  // No temporary file was left beside either the link or its target.
  for (const auto& folder : {dotfiles, config.parent_path()}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
    }
  }

  // The stamp was taken on the file the link resolves to, so the way back finds it unchanged.
  auto back = service.switch_profile(AgentId::codex, saved->revision, ProfileKind::original);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->active, "original");
  ASSERT_TRUE(std::filesystem::is_symlink(config));
  EXPECT_EQ(read_whole_file(dotfiles / "config.toml"), fixture_text("codex_config.toml"));
}

}  // namespace
}  // namespace velquor::profiles
