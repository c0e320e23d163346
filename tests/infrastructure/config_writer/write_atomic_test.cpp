// The atomic whole-file write: content, modes, folder creation and every failure leaving the
// target as it was, with the error its step gives.

#include "infrastructure/config_writer/write_atomic.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/faulty_file_system.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::config_writer {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::TempFolder;
using testing::temporary_files_in;
using testing::write_file;

TEST(WriteAtomic, CreatesMissingFoldersOwnerOnlyAndWritesTheBytes) {
  TempFolder temp;
  const auto target = temp / "a" / "b" / "config.toml";
  ASSERT_TRUE(write_atomic(target, std::string_view("x = 1\n\0end", 10)));
  EXPECT_EQ(read_file(target), std::string("x = 1\n\0end", 10));
  EXPECT_EQ(mode_of(temp / "a"), 0700u);
  EXPECT_EQ(mode_of(temp / "a" / "b"), 0700u);
  // A new file keeps the owner-only mode it was created with.
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(temporary_files_in(target.parent_path()), 0);
}

TEST(WriteAtomic, TemporaryIsOwnerOnlyAndTheReplacedFileKeepsItsMode) {
  TempFolder temp;
  for (unsigned mode : {0600u, 0640u, 0644u, 0755u}) {
    const auto target = temp / "auth.json";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    std::filesystem::path seen_temporary;
    unsigned seen_temporary_mode = 0;
    files::FaultyFileSystem fs;
    // The unnamed temporary file gets its name just before the rename.
    fs.before(files::FileOperation::link, 1, [&](const files::Path& name) { seen_temporary = name; });
    fs.before(files::FileOperation::replace, 1, [&](const files::Path&) { seen_temporary_mode = mode_of(seen_temporary); });
    const auto written = write_atomic(target, "new", fs);
    ASSERT_TRUE(written) << written.error();
    // Only the owner's part of the mode until the file is in the target's place.
    EXPECT_EQ(seen_temporary_mode, mode & 0700);
    EXPECT_EQ(seen_temporary.parent_path(), temp.path());
    const std::string name = seen_temporary.filename().string();
    ASSERT_EQ(name.size(), 10u);
    EXPECT_TRUE(name.starts_with(".tmp"));
    for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    EXPECT_EQ(mode_of(target), mode);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(temporary_files_in(temp.path()), 0);
  }
}

// Where the file system makes no unnamed file (or cannot name one) a named temporary file does
// the same: owner-only until it replaced the target, then the target's mode, nothing left.
TEST(WriteAtomic, ANamedTemporaryFileWhereNoUnnamedOneCanBeMade) {
  for (const auto refused : {files::FileOperation::create, files::FileOperation::link}) {
    TempFolder temp;
    const auto target = temp / "config.toml";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    files::FaultyFileSystem fs;
    fs.fail(refused, 1, EOPNOTSUPP);
    unsigned seen_temporary_mode = 0;
    fs.before(files::FileOperation::replace, 1, [&](const files::Path&) {
      for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        if (entry.path().filename().string().starts_with(".tmp")) seen_temporary_mode = mode_of(entry.path());
      }
    });
    const auto written = write_atomic(target, "new", fs);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(seen_temporary_mode, 0600u);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(mode_of(target), 0644u);
    EXPECT_EQ(temporary_files_in(temp.path()), 0);
  }
}

// Each step's failure, injected: its error, the target as it was, no temporary file left.
TEST(WriteAtomic, EachFailingStepGivesItsErrorAndLeavesTheTarget) {
  const struct {
    files::FileOperation step;
    std::string_view message;
  } cases[] = {
      {files::FileOperation::create_folder, "无法创建配置目录。"},
      {files::FileOperation::create, "无法创建配置临时文件。"},
      {files::FileOperation::write, "配置文件写入失败，原件保留。"},
      {files::FileOperation::flush, "配置文件写入失败，原件保留。"},
      {files::FileOperation::set_permissions, "无法替换配置文件。请关闭占用文件的程序后重试。"},
      {files::FileOperation::replace, "无法替换配置文件。请关闭占用文件的程序后重试。"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    const auto target = temp / "new-folder" / "config.toml";
    if (c.step != files::FileOperation::create_folder) {
      std::filesystem::create_directory(temp / "new-folder");
      write_file(target, "old");
    }
    files::FaultyFileSystem fs;
    fs.fail(c.step, 1, EIO);
    EXPECT_EQ(write_atomic(target, "new", fs).error(), make_app_error("WRITE_FAILED", c.message, true))
        << static_cast<int>(c.step);
    if (c.step != files::FileOperation::create_folder) {
      EXPECT_EQ(read_file(target), "old");
      EXPECT_EQ(temporary_files_in(target.parent_path()), 0);
    }
  }
}

TEST(WriteAtomic, WritesTheFileALinkResolvesToAndKeepsTheLink) {
  TempFolder temp;
  write_file(temp / "real", "real");
  std::filesystem::create_symlink(temp / "real", temp / "link");
  ASSERT_TRUE(write_atomic(temp / "link", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(temp / "link"));
  EXPECT_EQ(read_file(temp / "real"), "new");
}

TEST(WriteAtomic, FailuresLeaveTheTargetAndNoTemporaryFile) {
  TempFolder temp;
  EXPECT_EQ(write_atomic("config.json", "x").error(), make_app_error("WRITE_PATH", "配置路径无效。", true));

  write_file(temp / "plain", "file");
  EXPECT_EQ(write_atomic(temp / "plain" / "below.json", "x").error(),
            make_app_error("WRITE_FAILED", "无法创建配置目录。", true));

  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directory(temp / "taken");
  write_file(temp / "taken" / "inside", "kept");
  EXPECT_EQ(write_atomic(temp / "taken", "x").error(),
            make_app_error("WRITE_FAILED", "无法替换配置文件。请关闭占用文件的程序后重试。", true));
  EXPECT_EQ(read_file(temp / "taken" / "inside"), "kept");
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
}  // namespace velquor::config_writer
