/*
 * Tests the first-line header of a rollout file: reading it with a size limit, finding the
 * provider key outside escaped text, rewriting the provider value without changing the line's
 * length, and writing the new header over the old one in place. rewrite_session_header works on
 * text only, and write_session_header changes the file only when it still starts with the expected
 * header, keeping its size and modification time. Refusals come back as session errors, mostly
 * conflict, and a failed write is expected to leave the original bytes. TearDown clears the
 * write-fault hook so that it does not leak into other tests.
 */
#include "infrastructure/codex_sessions/session_header.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::codex_sessions {
namespace {

using testing::ScratchFolder;

// Both helpers use binary mode so that no line-ending translation changes the byte counts the
// tests compare.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds a session_meta line for thread t1; the tail supplies the payload fields after the id, and
// the helper closes the payload and the object and ends the line with a line feed.
std::string header_with(std::string_view payload_tail) {
  return R"({"timestamp":"2025-01-01T00:00:00Z","type":"session_meta","payload":{"id":"t1",)" +
         std::string(payload_tail) + "}}\n";
}

const AppError conflict = session_error(SessionFailure::conflict);

TEST(SessionHeaderRewrite, MovesTheProviderAtEqualLength) {
  struct Case {
    std::string header;
    std::string provider;
    std::string expected;
  };
  // The new value is padded with spaces after its closing quote to keep the old length: the quoted
  // old value "openai" is 8 bytes and "velq" is 6, so 2 spaces are added; "custom" under its 3
  // existing spaces becomes 5; the 9-byte "velquor" becomes the 3-byte "v" plus 6 spaces.
  const Case cases[] = {
      {header_with(R"("model_provider":"openai","cwd":"/w")"), "velq", header_with(R"("model_provider":"velq"  ,"cwd":"/w")")},
      {header_with(R"("model_provider" :  "custom"   , "cwd":"/w")"), "velq",
       header_with(R"("model_provider" :  "velq"     , "cwd":"/w")")},
      {header_with(R"("model_provider":"velquor")"), "v", header_with(R"("model_provider":"v"      )")},
      // The quoted key after one backslash sits inside a string value and is not a key.
      {header_with(R"("note":"a\"model_provider","model_provider":"OpenAI")"), "velq",
       header_with(R"("note":"a\"model_provider","model_provider":"velq"  )")},
      // Already there: unchanged even though a second key would refuse a rewrite.
      {header_with(R"("model_provider":"velq","x":{"model_provider":"y"})"), "velq",
       header_with(R"("model_provider":"velq","x":{"model_provider":"y"})")},
  };
  for (const Case& c : cases) {
    auto rewritten = rewrite_session_header(c.header, "t1", c.provider);
    ASSERT_TRUE(rewritten) << c.header;
    EXPECT_EQ(*rewritten, c.expected);
    // Equal length is the invariant that lets the header be overwritten in place without moving
    // the rest of the file.
    EXPECT_EQ(rewritten->size(), c.header.size());
  }
}

TEST(SessionHeaderRewrite, Refusals) {
  const AppError does_not_fit = session_error(SessionFailure::value_does_not_fit);
  struct Case {
    std::string header;
    AppError error;
  };
  // The cases cover a second key in a nested object, an escaped value that is not compared
  // literally, the 5-byte "abc" with no room for the 6-byte "velq", a number value, a missing key,
  // another thread id, another record type, an unclosed object, and a line that is not an object.
  const Case cases[] = {
      {header_with(R"("model_provider":"openai","x":{"model_provider":"openai"})"), conflict},
      {header_with(R"("model_provider":"open\u0061i")"), conflict},
      {header_with(R"("model_provider":"abc","cwd":"/w")"), does_not_fit},
      {header_with(R"("model_provider":7)"), conflict},
      {header_with(R"("cwd":"/w")"), conflict},
      {R"({"type":"session_meta","payload":{"id":"t2","model_provider":"openai"}})" "\n", conflict},
      {R"({"type":"turn","payload":{"id":"t1","model_provider":"openai"}})" "\n", conflict},
      {R"({"type":"session_meta","payload":{"id":"t1","model_provider":"openai"})" "\n", conflict},
      {"[1]\n", conflict},
  };
  for (const Case& c : cases) {
    auto rewritten = rewrite_session_header(c.header, "t1", "velq");
    ASSERT_FALSE(rewritten) << c.header;
    EXPECT_EQ(rewritten.error(), c.error) << c.header;
  }
  // Spaces after the old literal make room for a longer one.
  EXPECT_TRUE(rewrite_session_header(header_with(R"("model_provider":"abc"  ,"cwd":"/w")"), "t1", "velq"));
}

TEST(SessionHeaderRewrite, FindsOnlyUnescapedKeys) {
  // Results are offsets of the key's opening quote: the first comes right after the brace at 1,
  // and the second follows 16 key bytes, a colon, the value 1 and a comma, at 20.
  EXPECT_EQ(find_unescaped_key(R"({"model_provider":1,"model_provider":2})"), (std::vector<std::size_t>{1, 20}));
  EXPECT_TRUE(find_unescaped_key(R"(x\"model_provider")").empty());
  // Two backslashes escape each other, so the quote at offset 3 really opens the key; with three,
  // the last backslash escapes the quote and nothing is found.
  EXPECT_EQ(find_unescaped_key(R"(x\\"model_provider")"), (std::vector<std::size_t>{3}));
  EXPECT_EQ(find_unescaped_key(R"(\\\"model_provider")"), (std::vector<std::size_t>{}));
  EXPECT_TRUE(find_unescaped_key(R"("model_provide")").empty());
}

TEST(SessionHeaderRead, TakesLineOneWithinTheLimit) {
  ScratchFolder folder;
  const auto path = folder / "rollout.jsonl";
  const AppError incomplete = session_error(SessionFailure::header_incomplete);
  struct Case {
    std::string content;
    std::optional<std::string> header;
  };
  // A line of exactly max_header_bytes bytes, counting its line feed, is the longest one accepted;
  // one byte more and the header counts as incomplete.
  const std::string longest = std::string(max_header_bytes - 1, 'a') + "\n";
  const Case cases[] = {
      {"", std::nullopt},
      {"{\"no\":\"line feed\"}", std::nullopt},
      {"line one\nline two\n", "line one\n"},
      {"\n", "\n"},
      {longest + "more", longest},
      {std::string(max_header_bytes, 'a') + "\n", std::nullopt},
  };
  for (const Case& c : cases) {
    write_file(path, c.content);
    auto header = read_session_header(path);
    if (c.header) {
      ASSERT_TRUE(header) << c.content.size();
      EXPECT_EQ(*header, *c.header);
    } else {
      ASSERT_FALSE(header) << c.content.size();
      EXPECT_EQ(header.error(), incomplete);
    }
  }

  // A missing file, a symbolic link or a folder is a conflict rather than an incomplete header;
  // the link check is skipped when the link cannot be created.
  EXPECT_EQ(read_session_header(folder / "missing.jsonl").error(), conflict);
  if (testing::make_symlink(path, folder / "link.jsonl")) {
    EXPECT_EQ(read_session_header(folder / "link.jsonl").error(), conflict);
  }
  EXPECT_EQ(read_session_header(folder.path()).error(), conflict);
}

class SessionHeaderWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(path, before + rest);
    std::filesystem::last_write_time(path, old_time);
    // As the file keeps it (the C runtime on Windows sets whole seconds).
    old_time = std::filesystem::last_write_time(path);
  }
  void TearDown() override { set_header_write_fault_for_testing({}); }

  ScratchFolder folder;
  std::filesystem::path path = folder / "rollout.jsonl";
  std::string before = header_with(R"("model_provider":"openai","cwd":"/w")");
  std::string after = header_with(R"("model_provider":"velq"  ,"cwd":"/w")");
  std::string rest = "{\"type\":\"turn\"}\n{\"type\":\"turn\"}\n";
  // Two days in the past, so any rewrite that touched the modification time would show up in the
  // comparison.
  std::filesystem::file_time_type old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
};

TEST_F(SessionHeaderWrite, RewritesInPlaceAndKeepsSizeAndTimes) {
  // before and after have the same length, which write_session_header requires.
  ASSERT_TRUE(write_session_header(path, before, after));
  EXPECT_EQ(read_file(path), after + rest);
  EXPECT_EQ(std::filesystem::last_write_time(path), old_time);
  // Writing the same bytes again is a no-op that still succeeds.
  ASSERT_TRUE(write_session_header(path, after, after));
  EXPECT_EQ(read_file(path), after + rest);
}

TEST_F(SessionHeaderWrite, RefusesWithoutTouchingTheFile) {
  EXPECT_EQ(write_session_header(path, after, before).error(), conflict);  // the file no longer starts with it
  // One extra byte changes the length, so the write is refused before the file is touched.
  EXPECT_EQ(write_session_header(path, before, after + " ").error(), conflict);
  EXPECT_EQ(write_session_header(folder / "missing.jsonl", before, after).error(), conflict);
  if (testing::make_symlink(path, folder / "link.jsonl")) {
    EXPECT_EQ(write_session_header(folder / "link.jsonl", before, after).error(), conflict);
  }
  // A file shorter than the expected header.
  write_file(folder / "short.jsonl", before.substr(0, 10));
  EXPECT_EQ(write_session_header(folder / "short.jsonl", before, after).error(), conflict);
  // Every refusal above left the original file's bytes and modification time untouched.
  EXPECT_EQ(read_file(path), before + rest);
  EXPECT_EQ(std::filesystem::last_write_time(path), old_time);
}

TEST_F(SessionHeaderWrite, FailedWriteIsRepairedOnTheSpot) {
  // The hook reports a fault for every path, forcing the write to fail so the test can check that
  // the original header comes back.
  set_header_write_fault_for_testing([](const std::filesystem::path&) { return true; });
  EXPECT_EQ(write_session_header(path, before, after).error(), conflict);
  EXPECT_EQ(read_file(path), before + rest);
}

}  // namespace
}  // namespace velquor::codex_sessions
