/*
 * Drives application_data_directory with a fake environment for each system. On linux
 * XDG_DATA_HOME is used when it is absolute, else HOME plus .local/share; on windows only APPDATA
 * counts, UNC paths included. Empty or relative values count as unset, and when nothing usable
 * remains the result is an error with a message.
 */
#include "shell/data_directory.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velquor::shell {
namespace {

// One row: a label for failure output, the system name, the variables visible to the lookup, and
// the expected folder.
struct Case {
  const char* name;
  const char* os;
  // std::less<> lets find take the string_view the lookup receives without building a std::string.
  std::map<std::string, std::string, std::less<>> environment;
  const char* expected;  // nullptr: no folder can be named
};

TEST(ApplicationDataDirectory, FollowsEachSystemsRules) {
  const Case cases[] = {
      {"xdg data home", "linux", {{"XDG_DATA_HOME", "/data/u"}, {"HOME", "/home/u"}}, "/data/u/dev.norrow.desktop"},
      {"home fallback", "linux", {{"HOME", "/home/u"}}, "/home/u/.local/share/dev.norrow.desktop"},
      {"empty xdg is unset", "linux", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/dev.norrow.desktop"},
      {"relative xdg is unset", "linux", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/dev.norrow.desktop"},
      {"trailing slash", "linux", {{"XDG_DATA_HOME", "/data/u/"}}, "/data/u/dev.norrow.desktop"},
      {"nothing set", "linux", {}, nullptr},
      {"relative home", "linux", {{"HOME", "home/u"}}, nullptr},
      {"roaming app data", "windows", {{"APPDATA", R"(C:\Users\u\AppData\Roaming)"}, {"HOME", "/home/u"}},
       R"(C:\Users\u\AppData\Roaming\dev.norrow.desktop)"},
      {"windows ignores xdg", "windows", {{"XDG_DATA_HOME", "/data/u"}}, nullptr},
      {"relative app data", "windows", {{"APPDATA", "Roaming"}}, nullptr},
      {"unc app data", "windows", {{"APPDATA", R"(\\server\share\u)"}}, R"(\\server\share\u\dev.norrow.desktop)"},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    const auto folder = application_data_directory(c.os, "dev.norrow.desktop", lookup);
    if (c.expected == nullptr) {
      // The message, which reads *folder, is only formed when the check fails, that is, when a
      // folder was returned.
      EXPECT_FALSE(folder.has_value()) << c.name << ": " << *folder;
      if (!folder) {
        EXPECT_FALSE(folder.error().empty()) << c.name;
      }
    } else {
      ASSERT_TRUE(folder.has_value()) << c.name << ": " << folder.error();
      EXPECT_EQ(*folder, c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace velquor::shell
