#include "platform/files/temporary_folder.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <string>

namespace velquor::files {
namespace {

// The error of a step of the removal or creation (the path is not kept).
FsError error_of(DWORD code) {
  // Every error from this file is tagged as a removal, creation included.
  return FsError{FileOperation::remove, kind_of_native_error(static_cast<int>(code)), static_cast<int>(code), {}};
}

// Removes what the folder holds. A reparse point (symbolic link, junction) is removed as itself
// and never entered.
void empty_folder(const std::wstring& folder, DWORD& first) {
  WIN32_FIND_DATAW found{};
  // The listing includes "." and "..", which the loop skips.
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // Only the first failure is recorded; the walk goes on and removes as much as it can.
    if (first == 0) first = GetLastError();
    return;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    const DWORD attributes = found.dwFileAttributes;
    // Clears read-only first, since `DeleteFileW` and `RemoveDirectoryW` refuse read-only entries.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    bool removed = false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder reached through a reparse point is not entered, so only the link is removed and
      // its target keeps its contents.
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) empty_folder(path, first);
      removed = RemoveDirectoryW(path.c_str()) != 0;
    } else {
      removed = DeleteFileW(path.c_str()) != 0;
    }
    if (!removed && first == 0) first = GetLastError();
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

// Creates a new folder named `prefix` plus six random characters under `parent`, with an explicit
// access list instead of the parent's. It retries only while the name already exists.
FsResult<std::filesystem::path> create_temporary_folder(const std::filesystem::path& parent, std::string_view prefix) {
  // Full control for the owner and the system, nothing inherited from the parent.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)", SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return failure(error_of(GetLastError()));
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // Each random byte picks one of these 62 characters by `byte % 62`. For example, 200 % 62 = 14
  // gives 'o'.
  constexpr wchar_t alphabet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  DWORD last = ERROR_ALREADY_EXISTS;
  // Up to 32 names are tried; any error other than a name clash ends the loop at once.
  for (int attempt = 0; attempt < 32 && last == ERROR_ALREADY_EXISTS; ++attempt) {
    unsigned char random[6];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) break;
    // Each byte of the prefix is widened to one `wchar_t` on its own.
    std::wstring name(prefix.begin(), prefix.end());
    for (unsigned char byte : random) name += alphabet[byte % 62];
    const std::filesystem::path candidate = parent / name;
    if (CreateDirectoryW(candidate.c_str(), &attributes)) {
      // The descriptor is freed on success here and on every failure below.
      LocalFree(descriptor);
      return candidate;
    }
    last = GetLastError();
  }
  LocalFree(descriptor);
  return failure(error_of(last));
}

// Removes a folder and everything beneath it, trying every entry and reporting the first error
// met.
FsResult<void> remove_folder_tree(const std::filesystem::path& folder) {
  const std::wstring root = folder.wstring();
  const DWORD attributes = GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure(error_of(GetLastError()));
  DWORD first = 0;
  // When the root is itself a reparse point, only the link is removed and its target is left as it
  // is.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) empty_folder(root, first);
  // The root's own removal error is reported only if nothing inside failed earlier.
  if (!RemoveDirectoryW(root.c_str()) && first == 0) first = GetLastError();
  if (first != 0) return failure(error_of(first));
  return {};
}

}  // namespace velquor::files
