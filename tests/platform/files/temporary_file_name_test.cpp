// The atomic write's temporary names: ".tmp" and six letters or digits that tell the target they
// were made for, so that only a leftover of that target is taken for one.

#include "platform/files/temporary_file_name.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace velquor::files {
namespace {

// Hands out the bytes it was given, then fails.
class ScriptedRandom final : public platform::RandomSource {
 public:
  explicit ScriptedRandom(std::string bytes) : bytes_(std::move(bytes)) {}
  bool fill(unsigned char* out, std::size_t size) const override {
    for (std::size_t i = 0; i < size; ++i) {
      if (next_ >= bytes_.size()) return false;
      out[i] = static_cast<unsigned char>(bytes_[next_++]);
    }
    return true;
  }

 private:
  std::string bytes_;
  mutable std::size_t next_ = 0;
};

TEST(TemporaryFileName, TellsTheTargetItWasMadeFor) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    std::string name;
    ASSERT_TRUE(temporary_file_name(platform::system_random(), "auth.json", name));
    ASSERT_EQ(name.size(), 10u);
    EXPECT_TRUE(name.starts_with(".tmp"));
    for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    EXPECT_TRUE(is_temporary_file_name_of(name, "auth.json")) << name;
    EXPECT_FALSE(is_temporary_file_name_of(name, "config.toml")) << name;
    EXPECT_FALSE(is_temporary_file_name_of(name + "x", "auth.json"));
    EXPECT_FALSE(is_temporary_file_name_of(name.substr(0, 9), "auth.json"));
    names.insert(name);
  }
  EXPECT_GT(names.size(), 190u);

  // Only the random part comes from the source; bytes from 248 up are drawn again.
  std::string a;
  std::string b;
  ASSERT_TRUE(temporary_file_name(ScriptedRandom(std::string("\x00\x01\x02", 3)), "config.toml", a));
  ASSERT_TRUE(temporary_file_name(ScriptedRandom(std::string("\xF8\xFF\x00\x01\x02", 5)), "config.toml", b));
  EXPECT_EQ(a.substr(0, 7), ".tmpABC");
  EXPECT_EQ(a, b);
  EXPECT_FALSE(temporary_file_name(ScriptedRandom(std::string("\x00\x01", 2)), "config.toml", a));

  // Other programs' names of the same shape, and ours with the random part changed.
  for (std::string_view other : {".tmpAbCdEf", ".tmp000000", ".tmp-abcde", "xtmpABCdef", ".TMPabcdef"}) {
    EXPECT_FALSE(is_temporary_file_name_of(other, "config.toml")) << other;
  }
  std::string changed = a;
  changed[4] = changed[4] == 'Z' ? 'Y' : 'Z';
  EXPECT_FALSE(is_temporary_file_name_of(changed, "config.toml"));
}

}  // namespace
}  // namespace velquor::files
