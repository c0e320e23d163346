// Faults inside the switch: another program edits the second file while the first is being
// written. The commit stops, recovery refuses to overwrite the edit (PARTIAL_WRITE), every later
// operation reports RECOVERY_CONFLICT until the file is put back, and then the rollback finishes.

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "infrastructure/profile_store/private_store.hpp"
#include "platform/files/faulty_file_system.hpp"
#include "application/profiles/switch_transaction.hpp"
#include "profile_fixture.hpp"

namespace velquor::profiles {
namespace {

using testing::ProfileMachine;
using testing::fixture_text;
using testing::read_whole_file;
using testing::write_whole_file;

constexpr std::string_view outside_text = "{\"OPENAI_API_KEY\": \"sk-edited-by-another-program\"}\n";

contract::ProfileCard codex_card(LocalProfileService& service) { return service.list_profile_cards().front(); }

TEST(SwitchFaults, OutsideEditBeforeTheSecondWriteIsNeverOverwritten) {
  ProfileMachine machine;
  machine.install("codex");
  const auto config = machine.home() / ".codex/config.toml";
  auto auth = machine.home() / ".codex/auth.json";
  write_whole_file(config, fixture_text("codex_config.toml"));
  write_whole_file(auth, fixture_text("codex_auth.json"));
  LocalProfileService service = machine.service();
  service.cache_bundled_codex_catalog(*json::read(fixture_text("codex_catalog.json")));
  const contract::ProfileCard before = codex_card(service);

  // Just before the first write into the Codex folder replaces its target, another program edits
  // the second file.
  files::FaultyFileSystem fs;
  bool edited = false;
  // The writer names the folder by its final path (on Windows the extended-length form).
  const files::Path codex_folder = files::native_file_system().final_path(auth.parent_path()).value();
  fs.before(files::FileOperation::replace, 0, [&](const files::Path& temporary) {
    if (edited || (temporary.parent_path() != auth.parent_path() && temporary.parent_path() != codex_folder)) return;
    write_whole_file(auth, outside_text);
    edited = true;
  });
  service.context().file_system = &fs;
  auto saved = service.save_profile(AgentId::codex, before.revision, std::string("sk-velquor-fault-0123456789"),
                                    "gpt-6-astra", true, {});
  service.context().file_system = &files::native_file_system();
  ASSERT_TRUE(edited);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, "PARTIAL_WRITE");
  EXPECT_EQ(read_whole_file(auth), outside_text);

  auto stored = profile_store::load_stored(service.context().store, AgentId::codex);
  ASSERT_TRUE(stored && *stored);
  EXPECT_TRUE((*stored)->pending.has_value());

  // Until the second file holds its before or after text again, every operation refuses.
  const contract::ProfileCard blocked = codex_card(service);
  ASSERT_TRUE(blocked.error);
  EXPECT_EQ(blocked.error->code, "RECOVERY_CONFLICT");
  EXPECT_EQ(read_whole_file(auth), outside_text);

  write_whole_file(auth, fixture_text("codex_auth.json"));
  const contract::ProfileCard recovered = codex_card(service);
  ASSERT_FALSE(recovered.error) << *recovered.error;
  EXPECT_EQ(recovered.active, "original");
  EXPECT_EQ(read_whole_file(config), fixture_text("codex_config.toml"));
  // The rollback keeps the earlier generation: the card the user saw is current again.
  EXPECT_EQ(recovered.revision, before.revision);
  stored = profile_store::load_stored(service.context().store, AgentId::codex);
  ASSERT_TRUE(stored && *stored);
  EXPECT_FALSE((*stored)->pending.has_value());
}

TEST(SwitchFaults, TwoTargetsThatAreOneFileAreRefusedBeforeAnythingIsRecorded) {
  ProfileMachine machine;
  machine.install("claude");
  const auto settings = machine.home() / ".claude/settings.json";
  write_whole_file(settings, fixture_text("claude_settings.json"));
  ProfileContext context = machine.context();
  std::vector<RawFile> current = *read_agent_targets(context, AgentId::claude_code);
  current.push_back(current.front());
  std::vector<RawFile> after = current;
  after[0].text = "{}\n";
  const Stored loaded;
  const Status outcome = run_switch_transaction(context, AgentId::claude_code, loaded, loaded, current, after, {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "PROFILE_CONFLICT");
  EXPECT_EQ(read_whole_file(settings), fixture_text("claude_settings.json"));
  EXPECT_FALSE(std::filesystem::exists(profile_store::current_backup_path(context.store, AgentId::claude_code)));
}

}  // namespace
}  // namespace velquor::profiles
