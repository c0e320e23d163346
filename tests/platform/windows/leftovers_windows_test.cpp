// A write killed on Windows leaves its named temporary file beside the target (Windows has no
// unnamed files); the next write of that target removes such files, and only those of this user.

#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/files/file_system.hpp"
#include "platform/files/temporary_file_name.hpp"
#include "platform/files/write_atomic.hpp"
#include "platform/random.hpp"
#include "platform/windows/windows_test_folder.hpp"

namespace velquor::files {
namespace {

using testing::WindowsTestFolder;

const FileSystem& fs() { return native_file_system(); }

std::string name_for(std::string_view target_name) {
  std::string name;
  EXPECT_TRUE(temporary_file_name(platform::system_random(), target_name, name));
  return name;
}

// Hands the file to the LocalSystem account; false where that does not hold, and the other user's
// file is left out: Windows asks for the restore privilege, Wine 8 keeps no owner it is given.
bool give_to_local_system(const Path& path) {
  PSID system = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-18", &system)) return false;
  std::wstring name = path.native();
  bool given = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, system, nullptr, nullptr,
                                     nullptr) == ERROR_SUCCESS;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (given && GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                     nullptr, &descriptor) == ERROR_SUCCESS) {
    given = owner != nullptr && EqualSid(owner, system);
    LocalFree(descriptor);
  } else {
    given = false;
  }
  LocalFree(system);
  return given;
}

// Every entry of the folder: a file's bytes, or "<folder>".
std::map<std::string, std::string> entries_of(const Path& folder) {
  std::map<std::string, std::string> entries;
  const auto listing = fs().list_directory(folder);
  for (const auto& entry : listing.value()) {
    const Path path = folder / path_from_utf8(entry->name);
    entries[entry->name] = entry->type == FileType::directory ? "<folder>" : read_at_most(fs(), path, 100).value();
  }
  return entries;
}

TEST(WindowsLeftovers, TheNextWriteRemovesOnlyThisUsersTemporaryFilesOfItsTarget) {
  WindowsTestFolder folder;
  const Path target = folder.path() / "auth.json";
  ASSERT_TRUE(create_file_with(fs(), target, "old").has_value());
  const std::string ours = name_for("auth.json");
  ASSERT_TRUE(create_file_with(fs(), folder.path() / ours, "a killed write's").has_value());
  // What stays: another target's leftover, a folder named for this target, another program's
  // temporary file named the same way, and a file of another user named for this target.
  const std::string other_target = name_for("config.toml");
  ASSERT_TRUE(create_file_with(fs(), folder.path() / other_target, "config.toml's").has_value());
  const std::string folder_name = name_for("auth.json");
  ASSERT_TRUE(CreateDirectoryW((folder.path() / folder_name).c_str(), nullptr));
  ASSERT_TRUE(create_file_with(fs(), folder.path() / ".tmpAbCdEf", "another program's").has_value());
  const std::string foreign = name_for("auth.json");
  ASSERT_TRUE(create_file_with(fs(), folder.path() / foreign, "another user's").has_value());
  const bool foreign_owned = give_to_local_system(folder.path() / foreign);
  if (!foreign_owned) {
    ASSERT_TRUE(DeleteFileW((folder.path() / foreign).c_str()));
  }

  EXPECT_TRUE(fs().status(folder.path() / ours)->owned_by_caller);
  EXPECT_TRUE(fs().status(target)->owned_by_caller);
  if (foreign_owned) {
    EXPECT_FALSE(fs().status(folder.path() / foreign)->owned_by_caller);
  }
  auto expected = entries_of(folder.path());
  expected.erase(ours);
  expected["auth.json"] = "new";

  const auto written = write_atomic(fs(), target, "new");
  ASSERT_TRUE(written.has_value()) << describe(written.error());
  EXPECT_EQ(entries_of(folder.path()), expected);
}

}  // namespace
}  // namespace velquor::files
