// The Credential Manager vaults and the DPAPI seal on Windows for real (under Wine in CI): what is
// written reads back, the entry has the documented shape, and nothing else answers for it.

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/vault/credential_vault.hpp"
#include "platform/vault/data_protection.hpp"

namespace velquor::vault {
namespace {

// A name no other run uses, so runs never see each other's entries.
std::string fresh_name(std::string_view stem) { return std::string(stem) + "-" + std::to_string(std::random_device()()); }

TEST(WindowsServiceVault, StoresReadsReplacesAndRemovesTexts) {
  const auto vault = open_service_vault("velquor.test");
  const std::string name = fresh_name("site-key");
  // A name that was never written reads back as success with no value, so absence is not an error.
  ASSERT_TRUE(vault->read(name).has_value());
  EXPECT_FALSE(vault->read(name).value().has_value());

  const std::string secret = "sk-\xE4\xB8\xAD\xE6\x96\x87-\xF0\x9F\x94\x91-key";
  ASSERT_TRUE(vault->write(name, "Velquor site key", secret).has_value());
  auto read = vault->read(name);
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ((*read)->view(), secret);

  // Writing the same name again replaces the secret.
  ASSERT_TRUE(vault->write(name, "Velquor site key", "second").has_value());
  EXPECT_EQ(vault->read(name).value()->view(), "second");

  ASSERT_TRUE(vault->remove(name).has_value());
  EXPECT_FALSE(vault->read(name).value().has_value());
  EXPECT_TRUE(vault->remove(name).has_value());  // already gone: no error
}

TEST(WindowsServiceVault, EntryIsAGenericCredentialOfTheDocumentedShape) {
  const auto vault = open_service_vault("velquor.test");
  const std::string name = fresh_name("shape");
  ASSERT_TRUE(vault->write(name, "the label", "\xC3\xA9t\xC3\xA9").has_value());
  // The expected target is the name with ".velquor.test" appended. Widening char by char works
  // only because fresh_name gives ASCII.
  const std::wstring target(std::wstring(name.begin(), name.end()) + L".velquor.test");
  PCREDENTIALW credential = nullptr;
  // Reads the entry straight from the Credential Manager, so the check does not depend on the
  // vault's own read.
  ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(std::wstring(credential->UserName), std::wstring(name.begin(), name.end()));
  EXPECT_EQ(std::wstring(credential->Comment), L"the label");
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  ASSERT_EQ(credential->CredentialBlobSize, 6u);  // UTF-16 LE, no terminator
  // The expected text is three UTF-16 units of two bytes each.
  EXPECT_EQ(std::memcmp(credential->CredentialBlob, u"\u00E9t\u00E9", 6), 0);
  CredFree(credential);
  EXPECT_TRUE(vault->remove(name).has_value());
}

TEST(WindowsServiceVault, RefusesSecretsTheCredentialManagerCannotHold) {
  const auto vault = open_service_vault("velquor.test");
  const std::string name = fresh_name("limits");
  // 'k' is one UTF-16 unit per char, so the length counts units exactly: a secret at the limit is
  // accepted and one unit more is refused.
  EXPECT_TRUE(vault->write(name, "", std::string(max_service_secret_utf16_units, 'k')).has_value());
  EXPECT_FALSE(vault->write(name, "", std::string(max_service_secret_utf16_units + 1, 'k')).has_value());
  // Invalid UTF-8 is refused.
  EXPECT_FALSE(vault->write(name, "", "bad \xFF utf-8").has_value());
  EXPECT_EQ(vault->read(name).value()->view().size(), max_service_secret_utf16_units);  // the refused writes changed nothing
  EXPECT_TRUE(vault->remove(name).has_value());
}

TEST(WindowsSystemVault, StoresAndRemovesBytes) {
  const auto vault = open_system_vault();
  const std::string name = fresh_name("record-key");
  // The explicit length of 14 (four raw bytes plus ten) keeps the leading NUL. The system vault
  // takes arbitrary bytes, unlike the service vault, which refuses bad UTF-8.
  const std::string key("\x00\x01\xFF\xFE key bytes", 14);
  ASSERT_TRUE(vault->write(name, "Velquor", key).has_value());
  auto read = vault->read(name);
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ((*read)->view(), key);
  ASSERT_TRUE(vault->remove(name).has_value());
  EXPECT_FALSE(vault->read(name).value().has_value());
}

TEST(WindowsDataProtection, SealsForTheUserAndRefusesTamperedBytes) {
  ASSERT_TRUE(data_protection_available());
  // Length 13 keeps the embedded NUL and 0xFF at the end.
  const std::string plain("record key \x00\xFF", 13);
  const auto sealed = protect_for_user(plain);
  ASSERT_TRUE(sealed.has_value());
  // The sealed bytes must not contain the plain text in the clear.
  EXPECT_EQ(sealed->find("record key"), std::string::npos);
  const auto opened = unprotect_for_user(*sealed);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->view(), plain);

  std::string tampered = *sealed;
  // Flipping one bit near the end must make unsealing fail.
  tampered[tampered.size() - 5] ^= 0x40;
  EXPECT_FALSE(unprotect_for_user(tampered).has_value());
  // Bytes that protect_for_user never produced are refused too.
  EXPECT_FALSE(unprotect_for_user("not sealed at all").has_value());
}

}  // namespace
}  // namespace velquor::vault
