// Every writer of a file that a user may keep as a symbolic link (a dotfile manager's link into
// its own folder): the file the link resolves to gets the new bytes and keeps its mode, the link
// stays as it was, and nothing is left beside either.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "infrastructure/config_writer/write_atomic.hpp"
#include "infrastructure/profile_store/store_fixture.hpp"
#include "infrastructure/updates/install_update.hpp"

namespace velquor {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(LinkedWriters, WriteTheFileTheLinkResolvesToAndKeepTheLink) {
  profile_store::testing::StoreFixture store;
  ASSERT_TRUE(profile_store::acquire_store_lock(store.store));  // makes the store folder
  const struct {
    const char* writer;
    fs::path link;
    unsigned mode;
    // Writes through the link; gives back what a reader of the link must see afterwards.
    std::function<std::string(const fs::path& link)> write;
  } cases[] = {
      {"config_writer::write_atomic", ".codex/config.toml", 0644,
       [](const fs::path& link) {
         EXPECT_TRUE(config_writer::write_atomic(link, "model = \"gpt-6\"\n"));
         return std::string("model = \"gpt-6\"\n");
       }},
      {"save_stored", "", 0600,
       [&](const fs::path&) {
         profile_store::Stored record;
         record.generation = 7;
         record.key = "sk-linked-record-0123";
         EXPECT_TRUE(profile_store::save_stored(store.store, AgentId::codex, record));
         auto loaded = profile_store::load_stored(store.store, AgentId::codex);
         EXPECT_TRUE(loaded && *loaded && (*loaded)->generation == 7u);
         return read_file(store.record_path());
       }},
      {"install_update", ".local/bin/velquor", 0755,
       [&](const fs::path& link) {
         EXPECT_TRUE(updates::install_update(link, store.temp / "staging", "#!/bin/sh\necho new\n"));
         return std::string("#!/bin/sh\necho new\n");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    const fs::path link = c.link.empty() ? store.record_path() : store.temp.path() / c.link;
    const fs::path real = store.temp / "dotfiles" / c.writer / link.filename();
    fs::create_directories(real.parent_path());
    fs::create_directories(link.parent_path());
    write_file(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    const fs::path link_text = fs::relative(real, link.parent_path());
    fs::create_symlink(link_text, link);
    const std::size_t beside_link = entries_in(link.parent_path());

    const std::string expected = c.write(link);
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), link_text);
    EXPECT_EQ(read_file(real), expected);
    EXPECT_NE(expected, "old");
    EXPECT_EQ(mode_of(real), c.mode);
    EXPECT_EQ(entries_in(real.parent_path()), 1u);
    EXPECT_EQ(entries_in(link.parent_path()), beside_link);
  }
}

}  // namespace
}  // namespace velquor
