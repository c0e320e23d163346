// The atomic whole-file write: content, modes, folder creation and every failure leaving the
// target as it was.

#include "platform/files/write_atomic.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files/temp_folder.hpp"

namespace velquor::files {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::TempFolder;
using testing::temporary_files_in;
using testing::write_file;

// The two folders above the target are missing, and the content holds a NUL byte passed with an
// explicit length of 10, so a write that stopped at the first NUL would show up as a shorter file.
TEST(WriteAtomic, CreatesMissingFoldersOwnerOnlyAndWritesTheBytes) {
  TempFolder temp;
  const auto target = temp / "a" / "b" / "config.toml";
  ASSERT_TRUE(write_atomic(target, std::string_view("x = 1\n\0end", 10)));
  EXPECT_EQ(read_file(target), std::string("x = 1\n\0end", 10));
  EXPECT_EQ(mode_of(temp / "a"), 0700u);
  EXPECT_EQ(mode_of(temp / "a" / "b"), 0700u);
  // A new file keeps the owner-only mode it was created with.
  EXPECT_EQ(mode_of(target), 0600u);
  // A successful write leaves no temporary beside the target.
  EXPECT_EQ(temporary_files_in(target.parent_path()), 0);
}

// The pause hook is a plain function, so what it sees is kept in these file-scope variables for
// the test to check afterwards.
std::filesystem::path seen_temporary;
unsigned seen_temporary_mode = 0;
void remember_temporary(const std::filesystem::path& temporary) {
  seen_temporary = temporary;
  // The mode is read while the write is paused, so the temporary must already exist when the hook
  // is called.
  seen_temporary_mode = mode_of(temporary);
}

TEST(WriteAtomic, TemporaryIsOwnerOnlyAndTheReplacedFileKeepsItsMode) {
  TempFolder temp;
  // Each pass replaces the same target after giving it another mode: the temporary must be 0600
  // every time, and the target must end with the mode chosen for that pass.
  for (unsigned mode : {0600u, 0640u, 0644u}) {
    const auto target = temp / "auth.json";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    set_atomic_write_pause_for_testing(&remember_temporary);
    const auto written = write_atomic(target, "new");
    // The hook is cleared before the ASSERT below, so a failed write cannot leave later writes
    // paused.
    set_atomic_write_pause_for_testing(nullptr);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(seen_temporary_mode, 0600u);
    // The temporary is made in the target's own folder.
    EXPECT_EQ(seen_temporary.parent_path(), temp.path());
    const std::string name = seen_temporary.filename().string();
    ASSERT_EQ(name.size(), 10u);
    EXPECT_TRUE(name.starts_with(".tmp"));
    for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    EXPECT_EQ(mode_of(target), mode);
    EXPECT_EQ(read_file(target), "new");
  }
}

// The link itself is replaced by a regular file; its target keeps its old bytes.
TEST(WriteAtomic, ReplacesALinkWithTheFileAndLeavesTheLinkedFileAlone) {
  TempFolder temp;
  write_file(temp / "real", "real");
  std::filesystem::create_symlink(temp / "real", temp / "link");
  ASSERT_TRUE(write_atomic(temp / "link", "new"));
  EXPECT_FALSE(std::filesystem::is_symlink(temp / "link"));
  EXPECT_EQ(read_file(temp / "link"), "new");
  EXPECT_EQ(read_file(temp / "real"), "real");
}

TEST(WriteAtomic, FailuresLeaveTheTargetAndNoTemporaryFile) {
  TempFolder temp;
  // A bare relative name is refused with the path error.
  EXPECT_EQ(write_atomic("config.json", "x").error(), make_app_error("WRITE_PATH", "配置路径无效。", true));

  // A regular file stands where a folder must be created, so folder creation fails.
  write_file(temp / "plain", "file");
  EXPECT_EQ(write_atomic(temp / "plain" / "below.json", "x").error(),
            make_app_error("WRITE_FAILED", "无法创建配置目录。", true));

  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directory(temp / "taken");
  write_file(temp / "taken" / "inside", "kept");
  EXPECT_EQ(write_atomic(temp / "taken", "x").error(),
            make_app_error("WRITE_FAILED", "无法替换配置文件。请关闭占用文件的程序后重试。", true));
  EXPECT_EQ(read_file(temp / "taken" / "inside"), "kept");
  // The failed replacement leaves no temporary behind either.
  EXPECT_EQ(temporary_files_in(temp.path()), 0);

  if (::geteuid() != 0) {  // root writes into read-only folders anyway
    std::filesystem::create_directory(temp / "locked");
    write_file(temp / "locked" / "config.json", "old");
    ::chmod((temp / "locked").c_str(), 0500);
    EXPECT_EQ(write_atomic(temp / "locked" / "config.json", "new").error(),
              make_app_error("WRITE_FAILED", "无法创建配置临时文件。", true));
    EXPECT_EQ(read_file(temp / "locked" / "config.json"), "old");
  }
}

}  // namespace
}  // namespace velquor::files
