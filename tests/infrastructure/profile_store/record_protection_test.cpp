/*
 * Checks that RecordProtection takes its store key and the nonce of each sealed record from the
 * random source it is given. The test expects the key to be bytes 0 to 31 of that source and the
 * nonce the next 12. It also checks that a source which runs out leaves nothing sealed.
 */
#include "infrastructure/profile_store/record_protection.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/counting_random.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::profile_store {
namespace {

// Builds the run first, first+1, … of the given length: counted(0, 32) is the expected key and
// counted(32, 12) the nonce that follows it.
std::string counted(unsigned char first, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>(first + i));
  return out;
}

TEST(RecordProtection, TheKeyAndEachNonceComeFromTheRandomSource) {
  auto vault = std::make_shared<vault::MemoryVault>();
  const platform::CountingRandom random;
  const RecordProtection protection(Facility::vault_key, vault, "store-key", random);
  const auto sealed = protection.protect("{\"a\":1}");
  ASSERT_TRUE(sealed) << sealed.error().message;

  const auto key = vault->read("store-key");
  ASSERT_TRUE(key && *key);
  EXPECT_EQ((*key)->view(), counted(0, 32));
  EXPECT_EQ(sealed->substr(6, 12), counted(32, 12));  // after the six-byte header
  EXPECT_EQ(protection.open(*sealed).value().view(), "{\"a\":1}");
}

TEST(RecordProtection, NoRandomnessSealsNothingAndStoresNoKey) {
  // A budget of 31 is one byte short of the 32-byte key. A budget of 32 makes the key but leaves
  // nothing for the nonce, and the key is by then already in the vault, hence the contains check
  // against budget == 32.
  for (const std::size_t budget : {31u, 32u}) {  // the key cannot be made; the nonce cannot be made
    auto vault = std::make_shared<vault::MemoryVault>();
    const platform::CountingRandom random(budget);
    const RecordProtection protection(Facility::vault_key, vault, "store-key", random);
    const auto sealed = protection.protect("{\"a\":1}");
    ASSERT_FALSE(sealed) << budget;
    EXPECT_EQ(sealed.error(), make_app_error("PROFILE_STORE", "无法加密配置数据，请确认系统密钥环可用后重试。", true));
    EXPECT_EQ(vault->contains("store-key"), budget == 32) << budget;
  }
}

}  // namespace
}  // namespace velquor::profile_store
