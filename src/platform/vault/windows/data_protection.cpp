/*
 * Seals and opens bytes with DPAPI under the current user's key: the input is lent to the system
 * as a DATA_BLOB, and the output the system allocates is copied out and released with LocalFree.
 */
#include "platform/vault/data_protection.hpp"

#include <windows.h>
#include <dpapi.h>

namespace velquor::vault {

namespace {

// Only borrows the view's bytes, so the blob is valid only while the view's storage lives.
DATA_BLOB blob_of(std::string_view bytes) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(bytes.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return blob;
}

}  // namespace

bool data_protection_available() { return true; }

Result<std::string> protect_for_user(std::string_view plain) {
  DATA_BLOB in = blob_of(plain);
  DATA_BLOB out{};
  // UI_FORBIDDEN makes the call fail instead of prompting the user.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return tl::unexpected(vault_unavailable());
  }
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return sealed;
}

Result<SecretBuffer> unprotect_for_user(std::string_view sealed) {
  DATA_BLOB in = blob_of(sealed);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return tl::unexpected(vault_unavailable());
  }
  SecretBuffer plain(std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return plain;
}

}  // namespace velquor::vault
