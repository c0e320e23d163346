// Site -> original -> site on realistic files for each agent: the card says what is active at
// each step, a repeated switch writes nothing, and the way back gives the files byte for byte.

#include <gtest/gtest.h>

#include <map>

#include "application/profiles/switch_planning.hpp"
#include "core/json/reader.hpp"
#include "application/profiles/agent_homes.hpp"

namespace velquor::profiles {
namespace {

using testing::ProfileMachine;
using testing::fixture_text;
using testing::read_whole_file;

// One key for every case, so each agent's site files can be compared snapshot to snapshot across
// steps.
constexpr std::string_view site_key = "sk-velquor-test-1234567890";

using AgentCase = testing::AgentHome;

contract::ProfileCard card_of(LocalProfileService& service, AgentId agent) {
  for (auto& card : service.list_profile_cards()) {
    if (card.agent_id == agent) return card;
  }
  // ADD_FAILURE does not stop the test, so an empty card comes back and the following assertions
  // on it report the missing agent.
  ADD_FAILURE() << "no card";
  return {};
}

// Every file under the folder with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  // A home folder that was never created gives an empty map instead of letting the directory
  // iterator throw.
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Keys are paths relative to the folder, so snapshots taken at different steps of one machine
    // compare file by file.
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = read_whole_file(entry.path());
  }
  return files;
}

class SwitchRoundTrip : public ::testing::TestWithParam<AgentCase> {};

TEST_P(SwitchRoundTrip, SiteOriginalSiteKeepsTheUsersBytes) {
  const AgentCase& c = GetParam();
  ProfileMachine machine(c.os);
  testing::lay_out(machine, c);
  const auto before = snapshot(machine.home());
  LocalProfileService service = machine.service();
  // An OpenCode version with a major part and the Codex catalog are set before any card is read,
  // so those cases have what their switch relies on.
  service.record_opencode_version("1.4.0");
  service.cache_bundled_codex_catalog(*json::read(fixture_text("codex_catalog.json")));

  contract::ProfileCard card = card_of(service, c.agent);
  ASSERT_FALSE(card.error) << *card.error;
  // An empty home has nothing to back up, so the card reports "none" rather than "original".
  EXPECT_EQ(card.active, before.empty() ? "none" : "original");
  ASSERT_TRUE(card.can_apply) << card.apply_unavailable.value_or("");

  auto saved = service.save_profile(c.agent, card.revision, std::string(site_key), c.model, true, {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->active, "site");
  EXPECT_FALSE(saved->pending_changes);
  EXPECT_TRUE(saved->can_restore);
  EXPECT_EQ(saved->model, c.model);
  ASSERT_TRUE(saved->original);
  EXPECT_TRUE(saved->original->backed_up);
  const auto on_site = snapshot(machine.home());
  // The site switch must have changed at least one file, or the later comparisons prove nothing.
  EXPECT_NE(on_site, before);

  // A second switch to the site profile plans the same texts: no target changes.
  auto again = service.switch_profile(c.agent, saved->revision, ProfileKind::site);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->active, "site");
  EXPECT_EQ(snapshot(machine.home()), on_site);

  // After going back there is no site state to restore, hence can_restore is false.
  auto back = service.switch_profile(c.agent, again->revision, ProfileKind::original);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->active, before.empty() ? "none" : "original");
  EXPECT_FALSE(back->can_restore);
  // The way back must give every file byte for byte, and an empty home must end empty.
  EXPECT_EQ(snapshot(machine.home()), before);

  // The third step passes no key; it re-applies the stored site profile and must reproduce the
  // first site snapshot exactly.
  auto site_again = service.switch_profile(c.agent, back->revision, ProfileKind::site);
  ASSERT_TRUE(site_again) << site_again.error();
  EXPECT_EQ(site_again->active, "site");
  EXPECT_EQ(snapshot(machine.home()), on_site);
}

// Each instance is named after its agent case, so a failure names the agent.
INSTANTIATE_TEST_SUITE_P(Agents, SwitchRoundTrip, ::testing::ValuesIn(testing::agent_homes()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velquor::profiles
