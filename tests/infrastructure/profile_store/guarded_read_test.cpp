// The guarded read of configuration files: what it accepts, what it refuses, and files changed
// between its steps.

#include "infrastructure/profile_store/guarded_read.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>
#include <regex>

#include "platform/files/faulty_file_system.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::profile_store {
namespace {

using velquor::testing::TempFolder;
using velquor::testing::write_file;

// The expected errors are compared whole: code, message and the flag in the third argument.
const AppError not_found = make_app_error("FILE_NOT_FOUND", "未找到配置文件。", true);
const AppError not_a_file = make_app_error("SOURCE_NOT_FILE", "仅支持普通配置文件。", false);
const AppError too_large = make_app_error("FILE_TOO_LARGE", "配置文件超过 2 MiB 安全上限。", false);
const AppError changed = make_app_error("FILE_CHANGED_DURING_READ", "配置文件或文件身份发生变化，请重新检测。", true);
const AppError not_utf8 = make_app_error("ENCODING_UNSUPPORTED", "仅支持 UTF-8 配置；未转换或修改源文件。", false);

// The two-step read used by most cases: open_config_file takes the identity, read_config_file
// reads through it, and an error from the open is passed on unchanged.
Result<GuardedRead> read_path(const std::filesystem::path& path) {
  auto identity = open_config_file(path);
  if (!identity) return tl::unexpected(identity.error());
  return read_config_file(*identity);
}

// Maps success to a "NO_ERROR" value, so comparing with an expected error fails readably instead
// of calling error() on a success.
AppError error_of(const Result<GuardedRead>& read) {
  return read ? make_app_error("NO_ERROR", "", false) : read.error();
}

TEST(GuardedRead, ContentTextFlagsAndHash) {
  TempFolder temp;
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    bool bom;
    bool crlf;
  };
  // The byte-order mark is stripped from the text but recorded. has_crlf is set only by a CR LF
  // pair, not by a lone CR or LF. The hash is taken over the raw bytes, mark included.
  std::vector<Case> cases = {
      {"empty", "", "", false, false},
      {"only a byte-order mark", "\xEF\xBB\xBF", "", true, false},
      {"mark and CR LF", "\xEF\xBB\xBF" "a = 1\r\nb = \"名\"\r\n", "a = 1\r\nb = \"名\"\r\n", true, true},
      {"lone CR and lone LF", "a\rb\nc\n\r", "a\rb\nc\n\r", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(temp / "config", c.bytes);
    auto read = read_path(temp / "config");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->text, c.text);
    EXPECT_EQ(read->had_bom, c.bom);
    EXPECT_EQ(read->has_crlf, c.crlf);
    EXPECT_EQ(read->content_hash, content_hash(c.bytes));
    // read_at is a UTC timestamp with milliseconds.
    EXPECT_TRUE(std::regex_match(read->read_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << read->read_at;
  }
  EXPECT_EQ(content_hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(GuardedRead, OnlyUtf8IsAccepted) {
  TempFolder temp;
  write_file(temp / "bad byte", "{\"a\": \"\xC3\x28\"}");
  // A valid mark does not excuse an invalid byte after it.
  write_file(temp / "mark then bad byte", "\xEF\xBB\xBF\x80");
  for (const char* name : {"bad byte", "mark then bad byte"}) EXPECT_EQ(error_of(read_path(temp / name)), not_utf8) << name;
  // UTF-16 and UTF-32, with their marks or without (ASCII text then holds NUL bytes, which is
  // valid UTF-8): the message says what the file is and what to do.
  const std::pair<std::string, const char*> wide[] = {
      {std::string("\xFF\xFE{\0}\0", 6), "UTF-16"}, {std::string("{\0}\0", 4), "UTF-16"},
      {std::string("\0{\0}", 4), "UTF-16"}, {std::string("\xFF\xFE\0\0{\0\0\0", 8), "UTF-32"},
      {std::string("{\0\0\0}\0\0\0", 8), "UTF-32"}};
  // Each wide encoding gets the same code, with a message naming the encoding it was detected as,
  // found with or without a mark from where the NUL bytes fall.
  for (const auto& [bytes, encoding] : wide) {
    write_file(temp / "wide", bytes);
    const AppError error = error_of(read_path(temp / "wide"));
    EXPECT_EQ(error.code, "ENCODING_UNSUPPORTED");
    EXPECT_EQ(error.message, std::string("配置文件是 ") + encoding + " 编码，不是 UTF-8；请将文件另存为 UTF-8 后重试。");
  }
}

TEST(GuardedRead, SizeLimitIsTwoMebibytesInclusive) {
  TempFolder temp;
  // A file of exactly config_file_limit bytes is read whole, while one byte more is refused
  // already at the open.
  write_file(temp / "exact", std::string(config_file_limit, 'x'));
  auto exact = read_path(temp / "exact");
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->text.size(), config_file_limit);

  write_file(temp / "over", std::string(config_file_limit + 1, 'x'));
  EXPECT_EQ(open_config_file(temp / "over").error(), too_large);

  // Grown past the limit after its identity was taken.
  auto identity = open_config_file(temp / "exact");
  ASSERT_TRUE(identity);
  // Growing the file after its identity was taken gives a size error from the read, not a change
  // error.
  std::filesystem::resize_file(temp / "exact", config_file_limit + 1);
  EXPECT_EQ(read_config_file(*identity).error(), too_large);
}

TEST(GuardedRead, RefusesWhatIsNotAPlainFile) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "folder");
  // Directories are refused. A missing file, or one below a missing folder, is not found.
  EXPECT_EQ(open_config_file(temp / "folder").error(), not_a_file);
  EXPECT_EQ(open_config_file(temp / "missing").error(), not_found);
  EXPECT_EQ(open_config_file(temp / "missing" / "below").error(), not_found);
  // Links may be unavailable without extra rights, so the link checks run only when the first link
  // can be made. Links are followed: to a folder gives not_a_file, dangling gives not_found.
  if (velquor::testing::make_symlink(temp / "folder", temp / "link to folder")) {
    ASSERT_TRUE(velquor::testing::make_symlink(temp / "missing", temp / "dangling"));
    EXPECT_EQ(open_config_file(temp / "link to folder").error(), not_a_file);
    EXPECT_EQ(open_config_file(temp / "dangling").error(), not_found);
  }

#ifndef _WIN32  // Windows has no FIFOs among its files
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  // A FIFO is refused at once without blocking, even with no writer.
  EXPECT_EQ(open_config_file(temp / "fifo").error(), not_a_file);  // answers at once, no writer needed
  // A file that a FIFO replaced after the identity was taken.
  write_file(temp / "config", "a");
  auto identity = open_config_file(temp / "config");
  ASSERT_TRUE(identity);
  std::filesystem::remove(temp / "config");
  ASSERT_EQ(::mkfifo((temp / "config").c_str(), 0600), 0);
  // A file replaced by a FIFO after the open is reported as not a file rather than as changed.
  EXPECT_EQ(read_config_file(*identity).error(), not_a_file);
#endif
}

TEST(GuardedRead, ALinkedFileIsKnownByItsTarget) {
  TempFolder temp;
  std::filesystem::create_directory(temp / "real");
  write_file(temp / "real" / "config.json", "{}");
  if (!velquor::testing::make_symlink(temp / "real", temp / "linked")) GTEST_SKIP() << "no symbolic links on this system";
  auto identity = open_config_file(temp / "linked" / "config.json");
  ASSERT_TRUE(identity) << identity.error();
  // The identity holds the canonical target path, not the path through the link.
  EXPECT_EQ(identity->path, std::filesystem::canonical(temp / "real" / "config.json"));
  EXPECT_TRUE(read_config_file(*identity));

  // An identity must name the canonical path itself.
  ConfigFileIdentity through_link = *identity;
  // The same identity with the linked path, or without its creation data, no longer matches and
  // reads as changed.
  through_link.path = temp / "linked" / "config.json";
  EXPECT_EQ(read_config_file(through_link).error(), changed);
  ConfigFileIdentity without_creation = *identity;
  without_creation.created.reset();
  EXPECT_EQ(read_config_file(without_creation).error(), changed);
}

TEST(GuardedRead, AFileCreatedAnewIsAnotherFile) {
  TempFolder temp;
  write_file(temp / "config", "old");
  auto identity = open_config_file(temp / "config");
  ASSERT_TRUE(identity);
  write_file(temp / "replacement", "new");
  std::filesystem::rename(temp / "replacement", temp / "config");
  // Renaming a new file over the old name makes another file, even though the path is the same.
  EXPECT_EQ(read_config_file(*identity).error(), changed);

  // The same where the file system reports no creation time: device and inode tell them apart.
  files::FaultyFileSystem no_birth_times;
  // With birth times dropped, created is still present but has no birth time, so the check must
  // fall back to device and inode.
  no_birth_times.drop_birth_times(true);
  auto without_birth = open_config_file(temp / "config", no_birth_times);
  ASSERT_TRUE(without_birth);
  EXPECT_FALSE(without_birth->created->birth);
  auto same_file = read_config_file(*without_birth, no_birth_times);
  write_file(temp / "replacement", "newer");
  std::filesystem::rename(temp / "replacement", temp / "config");
  auto other_file = read_config_file(*without_birth, no_birth_times);
  // The read before the second replacement succeeds and sees the first replacement's text.
  ASSERT_TRUE(same_file) << same_file.error();
  EXPECT_EQ(same_file->text, "new");
  EXPECT_EQ(error_of(other_file), changed);
}

// What a test does to the file at one step of the read.
std::function<void(GuardedReadStep)> meddle;
// The hook given to the guarded read. It forwards each step to the current test's meddle, if one
// is set.
void run_meddle(GuardedReadStep step) {
  if (meddle) meddle(step);
}

struct Meddling {
  // Installs the hook on construction. The destructor removes it and clears meddle, so no later
  // read is disturbed and no lambda outlives the loop variables it captures.
  Meddling() { set_guarded_read_pause_for_testing(&run_meddle); }
  ~Meddling() {
    set_guarded_read_pause_for_testing(nullptr);
    meddle = nullptr;
  }
};

TEST(GuardedRead, ChangesBetweenTheStepsAreCaught) {
  TempFolder temp;
  const auto folder = temp / "tool";
  const auto path = folder / "config.toml";
  const auto append = [&] {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "more = 1\n";
  };
  const auto touch = [&] {
    // Sets the modified time to a fixed past value, changing the time without changing the size.
    ASSERT_TRUE(files::native_file_system().set_modified_time(path, files::file_time_of(std::chrono::system_clock::from_time_t(1234567))));
  };
  const auto replace = [&] {
    write_file(temp / "new", "model = \"b\"\n");
    std::filesystem::rename(temp / "new", path);
  };
  // Leaves the file's bytes intact but puts a link where the folder was, so the path now resolves
  // through the link.
  const auto swap_folder_for_link = [&] {
    std::filesystem::rename(folder, temp / "moved");
    ASSERT_TRUE(velquor::testing::make_symlink(temp / "moved", folder));
  };
  const bool links = velquor::testing::symlinks_available();
  struct Case {
    const char* name;
    GuardedReadStep step;
    std::function<void()> change;
  };
  std::vector<Case> cases = {
      {"replaced before the open", GuardedReadStep::before_open, replace},
      {"grown before the read", GuardedReadStep::before_read, append},
      {"touched before the read", GuardedReadStep::before_read, touch},
      {"grown after the read", GuardedReadStep::after_read, append},
      {"touched after the read", GuardedReadStep::after_read, touch},
      {"replaced after the read", GuardedReadStep::after_read, replace},
      {"folder replaced by a link at the end", GuardedReadStep::before_last_canonical, swap_folder_for_link},
      {"shrunk before the read", GuardedReadStep::before_read, [&] { std::filesystem::resize_file(path, 3); }},
  };
  // Without symbolic links the folder-swap case cannot be staged, so it is dropped.
  if (!links) std::erase_if(cases, [](const Case& c) { return c.step == GuardedReadStep::before_last_canonical; });
#ifdef _WIN32
  // The read holds the file open: std::filesystem::rename (MoveFileExW) cannot replace it then.
  std::erase_if(cases, [](const Case& c) { return std::string_view(c.name) == "replaced after the read"; });
#endif
  // Rebuilds the folder, removing any folder moved by an earlier swap, and takes the identity
  // before any hook is installed, so only the read itself is meddled with.
  const auto fresh_identity = [&] {
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(temp / "moved");
    std::filesystem::create_directory(folder);
    write_file(path, "model = \"a\"\n");
    return open_config_file(path);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto identity = fresh_identity();
    ASSERT_TRUE(identity);
    Meddling meddling;
    // The change runs only at this case's step; every other step passes untouched.
    meddle = [&](GuardedReadStep step) {
      if (step == c.step) c.change();
    };
    // Every change at every step is reported as changed, never as a successful read of stale or
    // mixed content.
    EXPECT_EQ(error_of(read_config_file(*identity)), changed);
  }

  // Growing past the limit while it is read is a size error, whatever the size at the open was.
  {
    auto identity = fresh_identity();
    ASSERT_TRUE(identity);
    Meddling meddling;
    meddle = [&](GuardedReadStep step) {
      // Growing past the limit before the read is reported as too large, not as changed.
      if (step == GuardedReadStep::before_read) std::filesystem::resize_file(path, config_file_limit + 1);
    };
    EXPECT_EQ(error_of(read_config_file(*identity)), too_large);
  }

  // Untouched, the same identity reads; a folder swapped for a link before the read is caught by
  // the first canonical path.
  auto identity = fresh_identity();
  ASSERT_TRUE(identity);
  EXPECT_TRUE(read_config_file(*identity));
  if (links) {
    swap_folder_for_link();
    // Swapping the folder for a link before the read is caught by the first canonical path, with
    // no hook installed.
    EXPECT_EQ(read_config_file(*identity).error(), changed);
  }
}

TEST(GuardedRead, FileSystemErrorsByKind) {
  const auto error = [](files::FsErrorKind kind, int code) {
    // Builds a file-system error for an open with the given kind and code; only the kind decides
    // the mapped error here.
    return files::FsError{files::FileOperation::open, kind, code, "config.toml"};
  };
  // Not found, permission denied and any other kind each map to their own message, code and flag.
  EXPECT_EQ(map_read_error(error(files::FsErrorKind::not_found, 2)), not_found);
  EXPECT_EQ(map_read_error(error(files::FsErrorKind::permission_denied, 13)),
            make_app_error("PERMISSION_DENIED", "没有读取该配置文件的权限。", false));
  EXPECT_EQ(map_read_error(error(files::FsErrorKind::other, 5)),
            make_app_error("FILE_READ_ERROR", "无法安全读取配置文件。", true));
}

}  // namespace
}  // namespace velquor::profile_store
