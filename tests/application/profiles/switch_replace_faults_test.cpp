// Every replace of a switch failing in turn, through the fault-injecting file system under both
// the agent's files and the store: the pending save, each target write and, last, the commit
// save. Each ends in the failure's own error with every file as it was, no pending record, and
// the card's revision unchanged, so the user can simply try again.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "application/profiles/agent_homes.hpp"
#include "core/json/reader.hpp"
#include "infrastructure/profile_store/private_store.hpp"
#include "platform/files/faulty_file_system.hpp"

namespace velquor::profiles {
namespace {

using testing::ProfileMachine;
using testing::read_whole_file;

constexpr std::string_view site_key = "sk-velquor-fault-0123456789";

contract::ProfileCard card_of(LocalProfileService& service, AgentId agent) {
  for (auto& card : service.list_profile_cards()) {
    if (card.agent_id == agent) return card;
  }
  return {};
}

std::map<std::string, std::string> files_under(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = read_whole_file(entry.path());
  }
  return files;
}

// Saves the site profile with activate while `fs` stands under the files and the store.
Result<contract::ProfileCard> activate_through(LocalProfileService& service, const testing::AgentHome& home,
                                               files::FaultyFileSystem& fs) {
  const contract::ProfileCard card = card_of(service, home.agent);
  service.context().file_system = &fs;
  service.context().store.fs = &fs;
  auto saved = service.save_profile(home.agent, card.revision, std::string(site_key), home.model, true, {});
  service.context().file_system = &files::native_file_system();
  service.context().store.fs = &files::native_file_system();
  return saved;
}

class ReplaceFaults : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplaceFaults, EachReplaceFailingInTurnRollsTheSwitchBack) {
  testing::AgentHome home;
  for (const auto& each : testing::agent_homes()) {
    if (each.name == GetParam()) home = each;
  }
  // A switch that goes through counts the replaces it makes.
  int replaces = 0;
  {
    ProfileMachine machine(home.os);
    testing::lay_out(machine, home);
    LocalProfileService service = machine.service();
    service.cache_bundled_codex_catalog(*json::read(testing::fixture_text("codex_catalog.json")));
    files::FaultyFileSystem counting;
    ASSERT_TRUE(activate_through(service, home, counting));
    replaces = counting.calls(files::FileOperation::replace);
  }
  ASSERT_GE(replaces, 3);  // the pending save, at least one file, the commit save

  for (int nth = 1; nth <= replaces; ++nth) {
    SCOPED_TRACE(nth == replaces ? "the commit save fails" : "replace " + std::to_string(nth) + " fails");
    ProfileMachine machine(home.os);
    testing::lay_out(machine, home);
    LocalProfileService service = machine.service();
    service.cache_bundled_codex_catalog(*json::read(testing::fixture_text("codex_catalog.json")));
    const auto before = files_under(machine.home());
    const contract::ProfileCard card = card_of(service, home.agent);

    files::FaultyFileSystem fs;
    fs.fail(files::FileOperation::replace, nth, EIO);
    const auto saved = activate_through(service, home, fs);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().code, "PARTIAL_WRITE") << "the rollback itself failed";
    EXPECT_EQ(files_under(machine.home()), before);

    auto stored = profile_store::load_stored(service.context().store, home.agent);
    ASSERT_TRUE(stored);
    if (*stored) {
      EXPECT_FALSE((*stored)->pending) << "a pending record after a rollback";
    }
    const contract::ProfileCard after = card_of(service, home.agent);
    ASSERT_FALSE(after.error) << *after.error;
    EXPECT_EQ(after.revision, card.revision);
    EXPECT_EQ(after.active, card.active);
    EXPECT_EQ(files_under(machine.home()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Agents, ReplaceFaults, ::testing::Values("codex", "deepseek_harness", "claude_code"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace velquor::profiles
