/*
 * Tests asar_package_version, which reads an archive file and gives the version from its top-level
 * package.json only when the package name matches the expected one and the header and entry are
 * well formed. Each case builds the archive bytes with the builder helpers and writes them through
 * the fixture's version_of. The case then compares the result with a version string or
 * std::nullopt. The tests cover accepted layouts, refused names and versions, broken headers and
 * entry members, and the size caps at their exact edges.
 */
#include "infrastructure/discovery/asar_archive.hpp"

#include <gtest/gtest.h>

#include "infrastructure/discovery/asar_builder.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::discovery {
namespace {

using testing::asar_with_package;
using testing::make_asar;

// Default package name that version_of expects.
constexpr std::string_view harness = "@deepseek-ai/dsh-desktop";

class AsarPackageVersion : public ::testing::Test {
 protected:
  // Every call overwrites the same app.asar, so each check in a test reads only its own bytes.
  std::optional<std::string> version_of(std::string_view archive_bytes, std::string_view expected = harness) {
    testing::write_file(tmp_ / "app.asar", archive_bytes);
    return asar_package_version(files::native_file_system(), (tmp_ / "app.asar").string(), expected);
  }
  testing::TempFolder tmp_;
};

TEST_F(AsarPackageVersion, ReadsTheTopLevelPackageJson) {
  const std::string package = R"({"name":"@deepseek-ai/dsh-desktop","version":"1.4.0-beta.2+b7","main":"x"})";
  EXPECT_EQ(version_of(asar_with_package(package)), "1.4.0-beta.2+b7");
  // With 100 the data starts with 100 'x' bytes and the entry's offset is "100", so the version is
  // found only if the offset is added to the data start.
  EXPECT_EQ(version_of(asar_with_package(package, "", 100)), "1.4.0-beta.2+b7");
  // An extra "executable" member is accepted, unlike "unpacked":false below.
  EXPECT_EQ(version_of(asar_with_package(package, R"(,"executable":true)")), "1.4.0-beta.2+b7");
  // An offset with a leading "+" still reads as a number.
  EXPECT_EQ(version_of(make_asar({R"({"files":{"package.json":{"size":)" + std::to_string(package.size()) +
                                      R"(,"offset":"+0"}}})",
                                  package, std::nullopt})),
            "1.4.0-beta.2+b7");
}

TEST_F(AsarPackageVersion, RefusesOtherPackagesAndVersions) {
  EXPECT_EQ(version_of(asar_with_package(R"({"name":"@genie/workbuddy-desktop","version":"1.0.0"})")), std::nullopt);
  // A two-part version is refused, as are a numeric version and a missing one.
  EXPECT_EQ(version_of(asar_with_package(R"({"name":"@deepseek-ai/dsh-desktop","version":"1.2"})")), std::nullopt);
  EXPECT_EQ(version_of(asar_with_package(R"({"name":"@deepseek-ai/dsh-desktop","version":1})")), std::nullopt);
  EXPECT_EQ(version_of(asar_with_package(R"({"name":"@deepseek-ai/dsh-desktop"})")), std::nullopt);
  EXPECT_EQ(version_of(asar_with_package("not json")), std::nullopt);
}

TEST_F(AsarPackageVersion, RefusesBrokenHeadersAndEntries) {
  const std::string package = R"({"name":"@deepseek-ai/dsh-desktop","version":"1.0.0"})";
  const std::string size = std::to_string(package.size());
  const auto entry = [&](std::string members) {
    return make_asar({R"({"files":{"package.json":{)" + members + "}}}", package, std::nullopt});
  };
  // The accepted baseline, so each following line changes one member of this entry.
  EXPECT_EQ(version_of(entry(R"("size":)" + size + R"(,"offset":"0")")), "1.0.0");
  EXPECT_EQ(version_of(entry(R"("size":)" + size + R"(,"offset":"0","unpacked":false)")), std::nullopt);
  // The offset must be a JSON string and the size a plain integer, not a string or 26.0.
  EXPECT_EQ(version_of(entry(R"("size":)" + size + R"(,"offset":0)")), std::nullopt);
  EXPECT_EQ(version_of(entry(R"("size":")" + size + R"(","offset":"0")")), std::nullopt);
  EXPECT_EQ(version_of(entry(R"("size":)" + size + R"(.0,"offset":"0")")), std::nullopt);
  EXPECT_EQ(version_of(entry(R"("size":)" + size + R"(,"offset":"-1")")), std::nullopt);
  // Offsets and sizes at the 64-bit maximum are refused, as is a size one byte past the data.
  EXPECT_EQ(version_of(entry(R"("size":)" + size + R"(,"offset":"18446744073709551615")")), std::nullopt);
  EXPECT_EQ(version_of(entry(R"("size":18446744073709551615,"offset":"0")")), std::nullopt);
  EXPECT_EQ(version_of(entry(R"("size":)" + std::to_string(package.size() + 1) + R"(,"offset":"0")")), std::nullopt);
  // Bytes too few to hold the 16-byte prefix.
  EXPECT_EQ(version_of(R"({"files":{}})"), std::nullopt);
  EXPECT_EQ(version_of("short"), std::nullopt);
  EXPECT_EQ(version_of(make_asar({R"({"files":{"package.json":{"size":)" + size + R"(,"offset":"0"}}})", package, 10})),
            std::nullopt);  // header size below text length + 8
  // A header text that is not complete JSON.
  EXPECT_EQ(version_of(make_asar({"{\"files\":", package, std::nullopt})), std::nullopt);
  // A missing file gives std::nullopt, not an error.
  EXPECT_EQ(asar_package_version(files::native_file_system(), (tmp_ / "missing.asar").string(), harness), std::nullopt);
}

TEST_F(AsarPackageVersion, HeaderAndEntryCapsAreInclusive) {
  // A header text of exactly 16 MiB, with S = 16 MiB + 8, is read; one byte more is refused.
  const std::string package = R"({"name":"@deepseek-ai/dsh-desktop","version":"2.0.0"})";
  const std::string members =
      R"({"files":{"package.json":{"size":)" + std::to_string(package.size()) + R"(,"offset":"0"}},"pad":")";
  // Fills a "pad" string with 'p' so the header text is exactly `length` bytes, including the
  // closing quote and brace.
  const auto header_of_length = [&](std::size_t length) { return members + std::string(length - members.size() - 2, 'p') + "\"}"; };
  EXPECT_EQ(version_of(make_asar({header_of_length(16777216), package, 16777224})), "2.0.0");
  // 16777217 pads to 16777220, and 16777220 + 8 = 16777228 is its natural S, so only the text
  // length goes over the cap.
  EXPECT_EQ(version_of(make_asar({header_of_length(16777217), package, 16777228})), std::nullopt);

  // A package.json entry of exactly 1 MiB is read; one of 1 MiB + 1 is refused.
  const std::string head = R"({"name":"@deepseek-ai/dsh-desktop","version":"3.0.0","pad":")";
  // Same padding for package.json, whose entry size asar_with_package sets to the text length.
  const auto package_of_length = [&](std::size_t length) { return head + std::string(length - head.size() - 2, 'q') + "\"}"; };
  EXPECT_EQ(version_of(asar_with_package(package_of_length(1048576))), "3.0.0");
  EXPECT_EQ(version_of(asar_with_package(package_of_length(1048577))), std::nullopt);
}

}  // namespace
}  // namespace velquor::discovery
