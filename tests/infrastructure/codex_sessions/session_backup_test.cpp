/*
 * Tests backup_session_state, which copies the index database and the journal into a fresh folder
 * under backups_folder_name beside the index. The fixture builds a home with two threads and a
 * journal that binds only t1. Each test calls the backup once or twice and then inspects the
 * folders it left, or the SessionFailure or write error it returned. A journal with no bindings or
 * changes leaves no folder. TearDown clears the step hook so one test's hook cannot run during
 * later tests.
 */
#include "infrastructure/codex_sessions/session_backup.hpp"

#include <gtest/gtest.h>

#include "core/uuid.hpp"
#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"
#include "platform/files/faulty_file_system.hpp"

namespace velquor::codex_sessions {
namespace {

using testing::CodexHome;
using testing::ScratchFolder;

class SessionBackup : public ::testing::Test {
 protected:
  // t1 gets the fixture's default source, which the copy check reads back as cli; t2 is given
  // source exec so the copied rows show that both sources survive.
  void SetUp() override {
    codex.add_thread("t1", "openai");
    codex.add_thread("t2", "anthropic", "exec");
    journal.home = codex.home().string();
    // A managed thread count plus a binding is what makes this journal carry work; the idle
    // journal below has a count of 4 but no binding and produces no folder.
    journal.managed_threads = 1;
    journal.bindings = {"t1"};
    journal.binding_sources = {{"t1", "openai"}};
  }
  void TearDown() override { set_backup_step_hook_for_testing({}); }

  // Lists every entry under the backups folder in directory order, which is unspecified, so
  // callers never rely on which backup comes first; it returns empty when the folder does not
  // exist yet.
  std::vector<std::filesystem::path> backups() const {
    std::vector<std::filesystem::path> found;
    const auto root = codex.home() / backups_folder_name;
    if (!std::filesystem::exists(root)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(root)) found.push_back(entry.path());
    return found;
  }

  ScratchFolder folder;
  CodexHome codex{folder / "codex"};
  Journal journal;
};

// Only the count is set here, with no bindings or changes, so the backup succeeds without creating
// even the parent folder.
TEST_F(SessionBackup, JournalWithoutWorkCreatesNothing) {
  Journal idle;
  idle.home = codex.home().string();
  idle.managed_threads = 4;
  ASSERT_TRUE(backup_session_state(idle));
  EXPECT_FALSE(std::filesystem::exists(codex.home() / backups_folder_name));
}

TEST_F(SessionBackup, CopiesTheIndexAndTheJournal) {
  ASSERT_TRUE(backup_session_state(journal));
  // A second backup of the same journal must land in a separate folder, so folder names cannot
  // come from the journal's contents.
  ASSERT_TRUE(backup_session_state(journal));
  const auto made = backups();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[0].filename(), made[1].filename());
  for (const auto& backup : made) {
    const std::string name = backup.filename().string();
    // A UUID in text is 36 characters, and index 14 is the version digit, which is 4 for a random
    // UUID.
    EXPECT_TRUE(is_uuid_text(name) && name.size() == 36 && name[14] == '4') << name;
    // The metadata must match the compact journal text byte for byte, not just parse to the same
    // value.
    EXPECT_EQ(testing::read_whole_file(backup / "metadata.json"), write_journal_compact(journal).value());

    auto copy = sqlite::Connection::open(backup / "state.sqlite", sqlite::OpenMode::read_only);
    ASSERT_TRUE(copy);
    auto rows = copy->prepare("SELECT group_concat(id || ':' || model_provider || ':' || source, ',') FROM threads");
    ASSERT_TRUE(rows && rows->step());
    // t2 is not in the journal yet its row is copied too, so the backup holds the whole index
    // rather than only the bound threads.
    EXPECT_EQ(sqlite::column_text(*rows, 0).value(), "t1:openai:cli,t2:anthropic:exec");
  }
}

TEST_F(SessionBackup, FolderThatCannotBeCreated) {
  // A regular file already sitting at the folder's path makes creating the directory fail, which
  // must surface as backup_folder.
  testing::write_whole_file(codex.home() / backups_folder_name, "in the way");
  auto done = backup_session_state(journal);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), session_error(SessionFailure::backup_folder));
}

TEST_F(SessionBackup, MissingIndexIsAConflictAndIsNotCreated) {
  // The fixture's connection is closed first so the index and its WAL and shared-memory files can
  // be deleted.
  codex.close();
  std::filesystem::remove(codex.home() / "state_5.sqlite");
  std::filesystem::remove(codex.home() / "state_5.sqlite-wal");
  std::filesystem::remove(codex.home() / "state_5.sqlite-shm");
  auto done = backup_session_state(journal);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), session_error(SessionFailure::conflict));
  // The backup must not leave an empty index behind as a side effect of opening a path that is
  // gone.
  EXPECT_FALSE(std::filesystem::exists(codex.home() / "state_5.sqlite"));
}

TEST_F(SessionBackup, GivesUpOnAnIndexThatKeepsChanging) {
  // Enough pages for many steps of 100.
  codex.execute(
      "CREATE TABLE decoy(body BLOB);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
      "INSERT INTO decoy SELECT randomblob(1000) FROM n;");
  // The hook runs once per backup step and writes to the index through another connection, and
  // SQLite's online backup restarts whenever its source changes that way; the backup must
  // therefore stop with online_backup after fewer than 50 steps rather than retry forever.
  int steps = 0;
  set_backup_step_hook_for_testing([&] {
    ++steps;
    codex.execute("UPDATE threads SET updated_at=updated_at+1 WHERE id='t1'");
  });
  auto done = backup_session_state(journal);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), session_error(SessionFailure::online_backup));
  EXPECT_LT(steps, 50);
}

TEST_F(SessionBackup, JournalThatCannotBeWrittenAsJson) {
  // Byte 0xfe never occurs in valid UTF-8, so the journal cannot be written as JSON and the backup
  // reports conflict.
  journal.changes.push_back(make_change("t1", "/x/\xfe.jsonl", "openai", "\n", "\n"));
  auto done = backup_session_state(journal);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), session_error(SessionFailure::conflict));
}

// metadata.json is written with the store's atomic write and answers its errors unchanged; the
// index copy beside it is made by SQLite and is not what fails here.
TEST_F(SessionBackup, MetadataThatCannotBeWrittenAnswersTheAtomicWritesError) {
  // Each case makes one file operation of the atomic write fail with a given errno; write and
  // flush failures share one message, while create and replace each have their own.
  const struct {
    files::FileOperation operation;
    int error_number;
    std::string_view message;
  } cases[] = {
      {files::FileOperation::create, EACCES, "无法创建配置临时文件。"},
      {files::FileOperation::write, ENOSPC, "配置文件写入失败，原件保留。"},
      {files::FileOperation::flush, EIO, "配置文件写入失败，原件保留。"},
      {files::FileOperation::replace, EXDEV, "无法替换配置文件。请关闭占用文件的程序后重试。"},
  };
  for (const auto& c : cases) {
    files::FaultyFileSystem fs;
    fs.fail(c.operation, 0, c.error_number);
    // The faulty file system is used only for metadata.json, so the index copy is still made in
    // every attempt.
    auto done = backup_session_state(journal, fs);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), make_app_error("WRITE_FAILED", c.message, true)) << c.message;
  }
  // Each attempt made its own folder with the index copy, and none holds a metadata.json or a
  // temporary file.
  const auto made = backups();
  // One folder per case, four in total, because a failed attempt does not reuse or remove its
  // folder.
  ASSERT_EQ(made.size(), std::size(cases));
  for (const auto& backup : made) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(backup)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"state.sqlite"}) << backup;
  }
}

}  // namespace
}  // namespace velquor::codex_sessions
