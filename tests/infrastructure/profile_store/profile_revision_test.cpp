// The profile revision: its exact bytes (digests computed independently with Python's hashlib)
// and what does and does not change it.

#include "infrastructure/profile_store/profile_revision.hpp"

#include <gtest/gtest.h>

#include "core/sha256_hex.hpp"

namespace velquor::profile_store {
namespace {

Stored record_with(std::uint64_t generation, std::string key, std::string model) {
  Stored record;
  record.generation = generation;
  record.key = std::move(key);
  record.model = std::move(model);
  return record;
}

TEST(ProfileRevision, DigestOfTheSpecifiedBytes) {
  const std::vector<RawFile> files = {{"/a", "x", "stamp-1"}, {"/b", std::nullopt, "absent"}};
  EXPECT_EQ(compute_revision(record_with(5, "sk-1", "m"), files),
            "10303b64a660864c1604743aa190586c5dc5250607c9e0f6f085a88d0607b1ca");
  // Empty key (its hash still enters), a path with an invalid byte (U+FFFD) and a text that is a
  // lone byte-order mark (hashed as its three bytes).
  EXPECT_EQ(compute_revision(Stored{}, {{"/h/\xFF", "\xEF\xBB\xBF", "s"}}),
            "5724c020ad54e761099e0eb1e8a682aa378ffdeee131a57f446b5fe0c4e2a20a");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ProfileRevision, ChangesWithWhatTheCardShowsOnly) {
  const Stored record = record_with(3, "sk-key", "gpt-6-astra");
  const std::vector<RawFile> files = {{"/c/config.toml", "a = 1\n", "h:1:/c"}, {"/c/auth.json", std::nullopt, "absent"}};
  const std::string base = compute_revision(record, files);
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(compute_revision(record, files), base);

  auto differs = [&](const Stored& r, const std::vector<RawFile>& f) { return compute_revision(r, f) != base; };
  EXPECT_TRUE(differs(record_with(4, "sk-key", "gpt-6-astra"), files));
  EXPECT_TRUE(differs(record_with(3, "sk-kez", "gpt-6-astra"), files));
  EXPECT_TRUE(differs(record_with(3, "sk-key", "gpt-6"), files));
  auto edited = files;
  edited[0].text = "a = 2\n";
  EXPECT_TRUE(differs(record, edited));
  auto created = files;
  created[1].text = "";
  EXPECT_TRUE(differs(record, created));
  auto deleted = files;
  deleted[0].text.reset();
  EXPECT_TRUE(differs(record, deleted));
  EXPECT_TRUE(differs(record, {files[1], files[0]}));

  // Touching a file (new stamp, same bytes) or changing what only the counter covers does not.
  auto touched = files;
  touched[0].stamp = "h:2:/c";
  EXPECT_FALSE(differs(record, touched));
  Stored noted = record;
  noted.site_note = "note";
  noted.advanced["model_context_window"] = json::Value::from_u64(1000);
  EXPECT_FALSE(differs(noted, files));
}

TEST(ProfileRevision, OnlyTheExactTextPasses) {
  const Stored record = record_with(1, "k", "m");
  const std::string revision = compute_revision(record, {});
  EXPECT_TRUE(check_revision(record, {}, revision));
  std::string upper = revision;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const AppError conflict =
      make_app_error("PROFILE_CONFLICT", "本地配置或卡片已变化，请刷新后重新操作。未覆盖新的改动。", true);
  for (const std::string& stale : {upper, " " + revision, revision + " ", std::string()}) {
    EXPECT_EQ(check_revision(record, {}, stale).error(), conflict) << stale;
  }
}

}  // namespace
}  // namespace velquor::profile_store
