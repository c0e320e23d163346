/*
 * Tests for reading the Codex model catalog. Each test gets a temporary folder laid out as a home
 * with `.codex`, a `bin` folder that is the whole PATH, a `tmp` folder used as the temporary
 * parent, and an `outside` folder. A fake or scripted `codex` is written into `bin`. The tests
 * check three paths: a usable `models_cache.json` is returned without starting anything; an
 * unusable cache falls back to running `codex debug models --bundled` in a private home; and every
 * failure of that command gives one retryable `CODEX_CATALOG_UNAVAILABLE` error.
 */
#include "infrastructure/codex_catalog/catalog_read.hpp"

#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "platform/build_target.hpp"
#include "platform/process/fake_program.hpp"

namespace velquor::codex_catalog {
namespace {

using testing::FakeProgram;
using testing::TempFolder;

class CodexCatalogRead : public ::testing::Test {
 protected:
  // `read_own` always yields nothing, and the arch is fixed, so results depend only on the cache
  // file and the program in `bin`.
  CodexCatalogRead() {
    for (const char* name : {"home/.codex", "bin", "tmp", "outside"}) std::filesystem::create_directories(folder_ / name);
    env_.home = (folder_ / "home").string();
    env_.path = {(folder_ / "bin").string()};
    env_.os = std::string(platform::build_os);
    env_.arch = "x86_64";
    services_.temporary_parent = (folder_ / "tmp").string();
    services_.read_own = [](std::string_view) { return std::optional<std::string>(); };
  }
  void cache(std::string_view text) const { testing::write_file(folder_ / "home/.codex/models_cache.json", text); }
  void codex(const FakeProgram& program) const { program.write(folder_ / "bin" / "codex"); }
  // The command's private homes are made under `tmp`, so an empty `tmp` means every home made so
  // far was removed.
  bool private_homes_gone() const { return std::filesystem::is_empty(folder_ / "tmp"); }
  std::string compact(const json::Value& value) const { return json::to_compact(value); }

  TempFolder folder_;
  AgentEnvironment env_;
  CatalogServices services_;
};

// If the fake program were started, it would write its pid to `ran`. The result keeps only
// `models`, with unknown entry fields such as `x` kept, and drops `etag` and `fetched_at`.
TEST_F(CodexCatalogRead, AUsableCacheIsReadAndNothingIsStarted) {
  cache(R"({"models":[{"slug":"a","x":1},{"slug":"b"}],"etag":"e","fetched_at":"t"})");
  codex(FakeProgram().write_pid(folder_ / "ran").print("{}\n"));
  const auto catalog = load_codex_catalog(env_, services_);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(compact(*catalog), R"({"models":[{"slug":"a","x":1},{"slug":"b"}]})");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "ran"));
}

// `CODEX_HOME` in the environment variables replaces `home/.codex` as the folder holding the
// cache.
TEST_F(CodexCatalogRead, CODEX_HOMEMovesTheCache) {
  std::filesystem::create_directories(folder_ / "codex-home");
  testing::write_file(folder_ / "codex-home/models_cache.json", R"({"models":[{"slug":"moved"}]})");
  cache(R"({"models":[{"slug":"default"}]})");
  env_.vars["CODEX_HOME"] = (folder_ / "codex-home").string();
  EXPECT_EQ(compact(*read_models_cache(env_)), R"({"models":[{"slug":"moved"}]})");
}

// The fake answers only when arguments 1 to 3 are `debug models --bundled`, so the `bundled`
// result proves that this exact command ran.
TEST_F(CodexCatalogRead, AnUnusableCacheLeadsToTheCatalogCommand) {
  codex(FakeProgram()
            .if_argument(1, "debug")
            .if_argument(2, "models")
            .if_argument(3, "--bundled")
            .print(R"({"models":[{"slug":"bundled"}]})" "\n"));
  // Each text is unusable for one reason: it is empty or not an object; `models` is empty, missing
  // or not an array; an entry lacks a string slug; a slug is blank (including U+3000); a slug is
  // duplicated; an entry is not an object; there is trailing text; or it has a byte-order mark.
  for (const std::string text :
       {"", "[]", R"({"models":[]})", R"({"other":1})", R"({"models":{}})", R"({"models":[{"name":"x"}]})",
        R"({"models":[{"slug":3}]})", R"({"models":[{"slug":" \u3000 "}]})", R"({"models":[{"slug":"a"},{"slug":"a"}]})",
        R"({"models":[{"slug":"a"},7]})", "{\"models\":[{\"slug\":\"a\"}]} trailing", "\xEF\xBB\xBF{}"}) {
    SCOPED_TRACE(text);
    cache(text);
    const auto catalog = load_codex_catalog(env_, services_);
    ASSERT_TRUE(catalog.has_value());
    EXPECT_EQ(compact(*catalog), R"({"models":[{"slug":"bundled"}]})");
  }
  // `a` and ` a` count as different slugs, so leading spaces are not trimmed before the duplicate
  // check.
  cache(R"({"models":[{"slug":"a"},{"slug":" a"}]})");
  EXPECT_EQ(compact(*load_codex_catalog(env_, services_)), R"({"models":[{"slug":"a"},{"slug":" a"}]})");
  std::filesystem::remove(folder_ / "home/.codex/models_cache.json");
  // A directory where the cache file should be also counts as unusable.
  std::filesystem::create_directory(folder_ / "home/.codex/models_cache.json");
  EXPECT_EQ(compact(*load_codex_catalog(env_, services_)), R"({"models":[{"slug":"bundled"}]})");
  EXPECT_TRUE(private_homes_gone());
}

// The pad fills the text to exactly `catalog_byte_limit` bytes, which is accepted. Inserting one
// `x` before the closing `"}]}` makes it one byte over, and then it is refused.
TEST_F(CodexCatalogRead, TheCacheIsReadUpTo2MiB) {
  std::string text = R"({"models":[{"slug":"a","pad":")";
  text += std::string(catalog_byte_limit - text.size() - 4, 'x') + "\"}]}";
  ASSERT_EQ(text.size(), catalog_byte_limit);
  cache(text);
  EXPECT_TRUE(read_models_cache(env_).has_value());
  text.insert(text.size() - 4, "x");
  cache(text);
  EXPECT_FALSE(read_models_cache(env_).has_value());
}

#ifndef _WIN32  // an sh script looks at the private home's mode and makes a link inside it
// The script exits 9 unless HOME, CODEX_HOME, USERPROFILE and the working directory are one
// folder, and exits 8 if that folder isn't empty. It then prints the folder's mode and name:
// `700`, and a 10-character name starting with `.tmp`. Removal must not follow `sessions/link`, so
// `outside/keep` survives.
TEST_F(CodexCatalogRead, TheCommandRunsInAnEmptyPrivateHomeThatIsRemovedWithoutFollowingLinks) {
  testing::write_file(folder_ / "outside/keep", "kept");
  const std::string outside = (folder_ / "outside").string();
  testing::write_script(
      folder_ / "bin", "codex",
      "[ \"$HOME\" = \"$CODEX_HOME\" ] && [ \"$HOME\" = \"$USERPROFILE\" ] && [ \"$(pwd)\" = \"$HOME\" ] || exit 9\n"
      "[ -z \"$(ls -A .)\" ] || exit 8\n"
      "mkdir -p sessions && ln -s '" + outside + "' sessions/link && echo data > sessions/file\n"
      "printf '{\"mode\":\"%s\",\"name\":\"%s\"}\\n' \"$(stat -c %a .)\" \"$(basename \"$HOME\")\"");
  const auto catalog = load_codex_catalog(env_, services_);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->find("mode")->as_string(), "700");
  EXPECT_TRUE(catalog->find("name")->as_string().starts_with(".tmp"));
  EXPECT_EQ(catalog->find("name")->as_string().size(), 10u);
  EXPECT_TRUE(private_homes_gone());
  EXPECT_EQ(testing::read_file(folder_ / "outside/keep"), "kept");
}
#endif

// With a 300 ms deadline and 4096-byte caps, the cases are: exit code 1, two JSON lines, non-JSON,
// no output, stderr one byte over the cap, stdout over the cap from padding, and a hang with a
// child.
TEST_F(CodexCatalogRead, EveryFailureOfTheCommandIsUnavailable) {
  services_.limits.deadline = std::chrono::milliseconds(300);
  services_.limits.stdout_cap = 4096;
  services_.limits.stderr_cap = 4096;
  const auto pid_file = folder_ / "grandchild.pid";
  const std::vector<FakeProgram> programs = {
      FakeProgram().print("{\"models\":[]}\n").exit_with(1),
      FakeProgram().print("{}\n{}\n"),
      FakeProgram().print("not json\n"),
      FakeProgram(),
      FakeProgram().print_error(std::string(4097, 'x')).print("{}\n"),
      FakeProgram().print(std::string(4097, ' ') + "{}\n"),
      FakeProgram().hang_with_child(pid_file),
  };
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(i);
    codex(programs[i]);
    const auto catalog = load_codex_catalog(env_, services_);
    ASSERT_FALSE(catalog.has_value());
    EXPECT_EQ(catalog.error().code, "CODEX_CATALOG_UNAVAILABLE");
    EXPECT_EQ(catalog.error().message, "无法读取 Codex 自带模型定义。请升级 Codex 后重试；原配置未修改。");
    EXPECT_TRUE(catalog.error().retryable);
    EXPECT_TRUE(private_homes_gone());
  }
  // The child started by the hanging program must be gone as well.
  EXPECT_TRUE(testing::process_gone(testing::wait_for_pid_file(pid_file)));
}

// An empty PATH and no cache give the error without making a private home.
TEST_F(CodexCatalogRead, NoCodexAndNoCacheStartsNothing) {
  env_.path.clear();
  const auto catalog = load_codex_catalog(env_, services_);
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error().code, "CODEX_CATALOG_UNAVAILABLE");
  EXPECT_TRUE(private_homes_gone());
}

}  // namespace
}  // namespace velquor::codex_catalog
