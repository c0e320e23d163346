/*
 * Tests the macOS finders against real bundles in a temporary home. It covers Info.plist parsing
 * with info_plist_string, the program and size rules behind find_claude_desktop's version, and the
 * archive rules for the harness and workbuddy bundles. The MacosFinders fixture sets os, arch and
 * a home inside its TempFolder, and its helpers create files together with their parent folders.
 */
#include "infrastructure/discovery/macos_bundle.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "infrastructure/discovery/asar_builder.hpp"
#include "infrastructure/discovery/desktop_installs.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::discovery {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// Wraps a fragment in an XML plist dict that already holds another key, so a lookup must find its
// key among others.
std::string plist_with(std::string_view body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Claude</string>
)" + std::string(body) + "\n</dict>\n</plist>\n";
}

TEST(InfoPlistString, ReadsTheStringAfterTheKey) {
  constexpr std::string_view key = "CFBundleShortVersionString";
  // The value is the string element that follows the key.
  EXPECT_EQ(info_plist_string(plist_with("\t<key>CFBundleShortVersionString</key>\n\t<string>0.10.14</string>"), key),
            "0.10.14");
  // XML comments and white space between the key and its string are skipped.
  EXPECT_EQ(info_plist_string(plist_with("<key>CFBundleShortVersionString</key><!-- set by the build --> <string>1.2.3</string>"),
                              key),
            "1.2.3");
  // Refused: a different key, a non-string value, an unclosed string, a binary plist, and a
  // key/string pair outside any plist document.
  for (const std::string& refused :
       {plist_with("<key>CFBundleVersion</key><string>1.2.3</string>"),
        plist_with("<key>CFBundleShortVersionString</key><integer>3</integer>"),
        plist_with("<key>CFBundleShortVersionString</key><string>1.2.3"), std::string("bplist00\xD1\x01\x02"),
        std::string("<key>CFBundleShortVersionString</key><string>1.2.3</string>")}) {
    EXPECT_EQ(info_plist_string(refused, key), std::nullopt) << refused;
  }
}

// Each test gets its own temporary folder; env_ puts home inside it, so app() names paths in that
// home's Applications folder.
class MacosFinders : public ::testing::Test {
 protected:
  MacosFinders() {
    env_.os = "macos";
    env_.arch = "aarch64";
    env_.home = (tmp_ / "home").string();
  }
  fs::path app(std::string_view name) const { return tmp_ / "home/Applications" / name; }
  void file(const fs::path& path, std::string_view bytes = "") const {
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
  }
  ExecutableInfo installed(const fs::path& bundle, std::optional<std::string> version) const {
    return ExecutableInfo{ExecutableStatus::found, bundle.string(), std::move(version)};
  }

  TempFolder tmp_;
  AgentEnvironment env_;
};

TEST_F(MacosFinders, ClaudeIsTheBundleHoldingItsProgram) {
  const fs::path bundle = app("Claude.app");
  fs::create_directories(bundle / "Contents/MacOS");
  EXPECT_EQ(find_claude_desktop(env_), std::nullopt);  // no program inside yet
  file(bundle / "Contents/MacOS/Claude");
  EXPECT_EQ(find_claude_desktop(env_), installed(bundle, std::nullopt));  // no Info.plist: no version
  file(bundle / "Contents/Info.plist", plist_with("<key>CFBundleShortVersionString</key><string>0.10.14</string>"));
  EXPECT_EQ(find_claude_desktop(env_), installed(bundle, "0.10.14"));
  // The generic lookup for claude_desktop reports the bundle and its version.
  EXPECT_EQ(find_agent_executable(env_, AgentId::claude_desktop), installed(bundle, "0.10.14"));
  file(bundle / "Contents/Info.plist", plist_with("<key>CFBundleShortVersionString</key><string>0.10</string>"));
  // A two-part value fails dotted-version parsing, so the version is dropped.
  EXPECT_EQ(find_claude_desktop(env_), installed(bundle, std::nullopt));

  const std::string big = plist_with("<key>CFBundleShortVersionString</key><string>1.0.0</string>");
  // Padded to exactly info_plist_limit bytes, the plist is still read.
  file(bundle / "Contents/Info.plist", big + std::string(info_plist_limit - big.size(), ' '));
  EXPECT_EQ(find_claude_desktop(env_), installed(bundle, "1.0.0"));
  // One byte over the limit, the file is not read; the bundle is still found, but without a
  // version.
  file(bundle / "Contents/Info.plist", big + std::string(info_plist_limit + 1 - big.size(), ' '));
  EXPECT_EQ(find_claude_desktop(env_), installed(bundle, std::nullopt));
}

TEST_F(MacosFinders, HarnessNeedsItsArchiveAndWorkbuddyDoesNot) {
  const fs::path harness = app("DeepSeek Harness.app");
  fs::create_directories(harness);
  // An empty bundle folder is not enough for the harness.
  EXPECT_EQ(find_harness_desktop(env_), std::nullopt);
  file(harness / "Contents/Resources/app.asar",
       testing::asar_with_package(R"({"name":"@deepseek-ai/dsh-desktop","version":"0.5.0"})"));
  // The archive both qualifies the bundle and supplies its version; the reported path is the
  // bundle, not the archive.
  EXPECT_EQ(find_harness_desktop(env_), installed(harness, "0.5.0"));

  const fs::path workbuddy = app("WorkBuddy.app");
  EXPECT_EQ(find_workbuddy_desktop(env_), std::nullopt);
  fs::create_directories(workbuddy);
  // The workbuddy bundle folder alone counts, without a version.
  EXPECT_EQ(find_workbuddy_desktop(env_), installed(workbuddy, std::nullopt));
  file(workbuddy / "Contents/Resources/app.asar",
       testing::asar_with_package(R"({"name":"@genie/workbuddy-desktop","version":"2.0.1"})"));
  // Once an archive is present, its package version is reported.
  EXPECT_EQ(find_workbuddy_desktop(env_), installed(workbuddy, "2.0.1"));

  // Without a home folder only /Applications is looked at, which this machine does not have.
  env_.home.reset();
  EXPECT_EQ(find_workbuddy_desktop(env_), std::nullopt);
}

}  // namespace
}  // namespace velquor::discovery
