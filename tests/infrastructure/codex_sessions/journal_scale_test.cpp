// A Codex user with a long history: 10,000 threads to move whose headers carry 16 KB of base
// instructions each. The switch's pending record and the backup's metadata must stay small.

#include <gtest/gtest.h>

#include "core/sha256_hex.hpp"
#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "infrastructure/codex_sessions/route_plan.hpp"
#include "infrastructure/codex_sessions/session_apply.hpp"
#include "infrastructure/profile_store/store_fixture.hpp"
#include "infrastructure/profile_store/stored_text.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::codex_sessions {
namespace {

using testing::CodexHome;
using testing::codex_thread_id;
using testing::ScratchFolder;

constexpr int thread_count = 10000;
// Codex's thread ids are 36 characters and its rollout paths about 110: most of what a thread
// costs in the journal is these.
constexpr std::size_t per_thread_limit = 800;

TEST(SessionJournalScale, TenThousandThreadsWithRealHeaders) {
  ScratchFolder folder;
  CodexHome codex(folder / "codex");
  codex.use_codex_layout(16 * 1024);
  codex.execute("BEGIN");
  for (int i = 0; i < thread_count; ++i) codex.add_thread(codex_thread_id(i), i % 2 == 0 ? "openai" : "custom");
  codex.execute("COMMIT");
  ASSERT_GT(codex.header(codex_thread_id(0)).size(), 16u * 1024);

  auto planned = plan_session_routes(codex.home(), "velq");
  ASSERT_TRUE(planned && *planned);
  const Journal& journal = **planned;
  ASSERT_EQ(journal.changes.size(), static_cast<std::size_t>(thread_count));

  profile_store::Stored record;
  record.pending = profile_store::Pending{};
  record.pending->sessions = journal;
  const std::string text = profile_store::write_stored_text(record).value();
  const std::string metadata = write_journal_compact(journal).value();
  std::printf("pending record %zu bytes, metadata.json %zu bytes for %d threads\n", text.size(), metadata.size(),
              thread_count);
  // What a thread costs is its id (three times), its path and a few hashes, whatever its header.
  EXPECT_LT(text.size(), thread_count * per_thread_limit);
  EXPECT_LT(metadata.size(), thread_count * per_thread_limit);

  profile_store::testing::StoreFixture store;
  ASSERT_TRUE(profile_store::save_stored(store.store, AgentId::codex, record));
  auto loaded = profile_store::load_stored(store.store, AgentId::codex);
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "no record" : loaded.error().message);
  ASSERT_TRUE((*loaded)->pending && (*loaded)->pending->sessions);
  EXPECT_EQ(*(*loaded)->pending->sessions, journal);
}

}  // namespace
}  // namespace velquor::codex_sessions
