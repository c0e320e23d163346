// The atomic write killed at each of its steps, in a process of its own, on the real file system:
// with an unnamed temporary file (O_TMPFILE), with a named one where the file system refuses to
// make an unnamed file, and where it makes one but cannot name it. After each kill the target
// holds its old or its new text whole and nothing that others can read holds the new text; the
// next write of the target removes what the killed one left, and nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/crash_point.hpp"
#include "platform/files/faulty_file_system.hpp"
#include "platform/files/temp_folder.hpp"
#include "platform/files/temporary_file_name.hpp"
#include "platform/files/write_atomic.hpp"

namespace velquor::files {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

enum class Way { unnamed, named, unnamed_not_linkable };

const char* way_name(Way way) {
  switch (way) {
    case Way::unnamed: return "unnamed";
    case Way::named: return "named";
    case Way::unnamed_not_linkable: return "unnamed_not_linkable";
  }
  return "";
}

constexpr std::string_view old_text = "{\"OPENAI_API_KEY\":\"sk-old-0123456789\"}\n";
constexpr std::string_view new_text = "{\"OPENAI_API_KEY\":\"sk-new-abcdefghij\"}\n";

// Runs write_atomic of new_text over `target` in a child killed at `point`; true when it was.
bool write_in_child(Way way, const fs::path& target, const std::string& point) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(std::string(platform::crash_point_variable).c_str(), point.c_str(), 1);
    FaultyFileSystem faulty;
    if (way == Way::named) faulty.fail(FileOperation::create, 1, EOPNOTSUPP);
    if (way == Way::unnamed_not_linkable) faulty.fail(FileOperation::link, 1, EOPNOTSUPP);
    ::_exit(write_atomic(faulty, target, new_text) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
  EXPECT_EQ(WEXITSTATUS(status), 0) << point;
  return false;
}

// Every entry of the folder with its bytes (folders as "<folder>").
std::map<std::string, std::string> entries_of(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : read_file(entry.path());
  }
  return entries;
}

std::string name_for(std::string_view target_name) {
  std::string name;
  EXPECT_TRUE(temporary_file_name(platform::system_random(), target_name, name));
  return name;
}

TEST(WriteAtomicKilled, EachStepLeavesAWholeTargetAndNothingReadable) {
  const struct {
    Way way;
    std::string point;
    bool killed;    // false: the write got through, as the point is not on its way
    bool replaced;  // the target holds the new text
    bool leftover;  // a named temporary file is left
  } cases[] = {
      {Way::unnamed, "write_atomic.created", true, false, false},
      {Way::unnamed, "write_atomic.written", true, false, false},
      {Way::unnamed, "write_atomic.flushed", true, false, false},
      {Way::unnamed, "write_atomic.linked", true, false, true},
      {Way::unnamed, "write_atomic.replaced", true, true, false},
      {Way::named, "write_atomic.created", true, false, true},
      {Way::named, "write_atomic.written", true, false, true},
      {Way::named, "write_atomic.flushed", true, false, true},
      {Way::named, "write_atomic.linked", false, true, false},
      {Way::named, "write_atomic.replaced", true, true, false},
      // The unnamed file is written first, then the bytes go to a named one.
      {Way::unnamed_not_linkable, "write_atomic.flushed", true, false, false},
      {Way::unnamed_not_linkable, "write_atomic.created#2", true, false, true},
      {Way::unnamed_not_linkable, "write_atomic.written#2", true, false, true},
      {Way::unnamed_not_linkable, "write_atomic.flushed#2", true, false, true},
      {Way::unnamed_not_linkable, "write_atomic.replaced", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(way_name(c.way)) + " at " + c.point);
    TempFolder temp;
    const fs::path target = temp / "auth.json";
    write_file(target, old_text);
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    // What must survive every write: another program's temporary file named the same way, a
    // leftover of another target beside this one, and a folder with a name made for this one.
    write_file(temp / ".tmpAbCdEf", "another program's");
    const std::string other_target = name_for("config.toml");
    write_file(temp / other_target, "config.toml's");
    const std::string folder_name = name_for("auth.json");
    fs::create_directory(temp / folder_name);
    std::set<std::string> planted = {"auth.json", ".tmpAbCdEf", other_target, folder_name};
    // One of another user (when the test may hand files to one).
    if (::geteuid() == 0) {
      const std::string foreign = name_for("auth.json");
      write_file(temp / foreign, "another user's");
      ASSERT_EQ(::chown((temp / foreign).c_str(), 65534, 65534), 0);
      planted.insert(foreign);
    }
    const auto before = entries_of(temp.path());

    EXPECT_EQ(write_in_child(c.way, target, c.point), c.killed);
    EXPECT_EQ(read_file(target), c.replaced ? new_text : old_text);
    // A kill right after the rename leaves the target with its owner's permissions only.
    EXPECT_EQ(mode_of(target), c.killed && c.replaced ? 0600u : 0644u);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp.path())) {
      const std::string name = entry.path().filename().string();
      if (planted.contains(name)) continue;
      left.insert(name);
      EXPECT_TRUE(is_temporary_file_name_of(name, "auth.json")) << name;
      EXPECT_EQ(mode_of(entry.path()) & 077, 0u) << name << " is readable by others";
      EXPECT_TRUE(std::string_view(new_text).starts_with(read_file(entry.path()))) << name;
    }
    EXPECT_EQ(left.size(), c.leftover ? 1u : 0u);

    // The next write takes the leftover away and leaves everything else as it was.
    ASSERT_TRUE(write_atomic(native_file_system(), target, "third"));
    auto expected = before;
    expected["auth.json"] = "third";
    EXPECT_EQ(entries_of(temp.path()), expected);
    EXPECT_EQ(mode_of(target), c.killed && c.replaced ? 0600u : 0644u);
  }
}

// A write that is not killed: the file that a link resolves to gets the bytes and the link stays,
// relative, chained or leading into another folder; the temporary file is made beside that file.
TEST(WriteAtomicLinks, TheLinkedFileIsWrittenAndTheLinkKept) {
  TempFolder temp;
  fs::create_directories(temp / "dotfiles/codex");
  fs::create_directories(temp / "home/.codex");
  const fs::path real = temp / "dotfiles/codex/config.toml";
  write_file(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink("../../dotfiles/codex/config.toml", temp / "home/.codex/config.toml");
  fs::create_symlink(temp / "home/.codex/config.toml", temp / "home/chained");
  // Leftovers are looked for beside the file that is written.
  const std::string leftover = name_for("config.toml");
  write_file(temp / "dotfiles/codex" / leftover, "killed writer's");

  for (const char* link : {"home/.codex/config.toml", "home/chained"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(write_atomic(native_file_system(), temp / link, std::string("new via ") + link));
    EXPECT_TRUE(fs::is_symlink(temp / "home/.codex/config.toml"));
    EXPECT_EQ(fs::read_symlink(temp / "home/.codex/config.toml"), "../../dotfiles/codex/config.toml");
    EXPECT_TRUE(fs::is_symlink(temp / "home/chained"));
    EXPECT_EQ(read_file(real), std::string("new via ") + link);
    EXPECT_EQ(mode_of(real), 0640u);
    EXPECT_EQ(entries_of(temp / "dotfiles/codex").size(), 1u);
    EXPECT_EQ(entries_of(temp / "home/.codex").size(), 1u);
  }

  // A link to nothing is replaced by the file.
  fs::create_symlink(temp / "nowhere", temp / "home/dangling");
  ASSERT_TRUE(write_atomic(native_file_system(), temp / "home/dangling", "made"));
  EXPECT_FALSE(fs::is_symlink(temp / "home/dangling"));
  EXPECT_EQ(read_file(temp / "home/dangling"), "made");
  EXPECT_FALSE(fs::exists(temp / "nowhere"));
}

}  // namespace
}  // namespace velquor::files
