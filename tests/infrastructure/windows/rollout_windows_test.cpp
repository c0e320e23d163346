// The Codex rollout writer on Windows (under Wine in CI): the header is rewritten in place while
// Codex holds the file open the way its runtime opens files (sharing read, write and delete), the
// times go back as they were to the 100 ns Windows keeps, and a program that shares no writing
// keeps us out with the file untouched.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_header.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::codex_sessions {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::string header_with(std::string_view payload_tail) {
  return R"({"timestamp":"2025-01-01T00:00:00Z","type":"session_meta","payload":{"id":"t1",)" +
         std::string(payload_tail) + "}}\n";
}

const AppError conflict = session_error(SessionFailure::conflict);

// A handle as another program holds it, or an invalid one.
struct OtherProgram {
  HANDLE handle;
  OtherProgram(const std::filesystem::path& path, DWORD access, DWORD share)
      : handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherProgram() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  bool append(std::string_view bytes) const {
    DWORD written = 0;
    return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
};

FILETIME write_time_of(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

bool same_time(FILETIME a, FILETIME b) { return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime; }

class RolloutOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(path, before + rest);
    // An odd time, down to the 100 ns step, two days back.
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= 48ULL * 3600 * 10000000 + 1234567;
    old_time = FILETIME{ticks.LowPart, ticks.HighPart};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old_time));
    CloseHandle(file);
  }

  TempFolder folder;
  std::filesystem::path path = folder / "rollout-2025-01-01T00-00-00-t1.jsonl";
  std::string before = header_with(R"("model_provider":"openai","cwd":"C:\\w")");
  std::string after = header_with(R"("model_provider":"velq"  ,"cwd":"C:\\w")");
  std::string rest = "{\"type\":\"turn\"}\n";
  FILETIME old_time{};
};

TEST_F(RolloutOnWindows, RewritesTheHeaderWhileCodexAppends) {
  // Codex's runtime opens its rollout sharing everything and appends to it.
  const OtherProgram codex(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(codex.handle, INVALID_HANDLE_VALUE);
  ASSERT_EQ(read_session_header(path).value(), before);
  const auto written = write_session_header(path, before, after);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_TRUE(same_time(write_time_of(path), old_time));
  ASSERT_TRUE(codex.append("{\"type\":\"turn\",\"n\":2}\n"));
  EXPECT_EQ(read_file(path), after + rest + "{\"type\":\"turn\",\"n\":2}\n");

  // Opened here, the rollout can still be renamed by Codex (it moves archived sessions).
  auto open = RolloutFile::open(path, RolloutFile::Access::read_write);
  ASSERT_TRUE(open.has_value());
  const auto archived = folder / "archived.jsonl";
  EXPECT_TRUE(MoveFileExW(path.c_str(), archived.c_str(), 0));
  const auto moved_to = open->final_path();
  ASSERT_TRUE(moved_to.has_value());
  EXPECT_EQ(moved_to->native().rfind(L"\\\\?\\", 0), 0u);
  // Wine answers with the name the file was opened by; Windows with the one it has now.
  if (!testing::running_under_wine()) {
    EXPECT_EQ(moved_to->filename(), "archived.jsonl");
  }
  EXPECT_EQ(read_file(archived), after + rest + "{\"type\":\"turn\",\"n\":2}\n");
}

TEST_F(RolloutOnWindows, AProgramThatSharesNoWritingKeepsTheFileAsItIs) {
  {
    const OtherProgram reader(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_session_header(path).value(), before);  // reading is shared
    EXPECT_EQ(write_session_header(path, before, after).error(), conflict);
  }
  {
    const OtherProgram exclusive(path, GENERIC_READ, 0);
    ASSERT_NE(exclusive.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_session_header(path).error(), conflict);
  }
  EXPECT_EQ(read_file(path), before + rest);
  EXPECT_TRUE(same_time(write_time_of(path), old_time));
}

TEST_F(RolloutOnWindows, AFileThatGrowsDuringTheRewriteKeepsItsNewTime) {
  // Codex appends between our read of the header and the write: its write time must stand.
  auto file = RolloutFile::open(path, RolloutFile::Access::read_write);
  ASSERT_TRUE(file.has_value());
  const OtherProgram codex(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(codex.append("x"));  // before the stamp is taken, so nothing is restored over it
  set_header_write_fault_for_testing([&](const std::filesystem::path&) {
    EXPECT_TRUE(codex.append("y\n"));
    return false;
  });
  const auto written = write_session_header(*file, before, after);
  set_header_write_fault_for_testing({});
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(read_file(path), after + rest + "xy\n");
  EXPECT_FALSE(same_time(write_time_of(path), old_time));
}

}  // namespace
}  // namespace velquor::codex_sessions
