// The Windows file system: CreateFileW with full sharing (other programs go on reading, writing,
// renaming and deleting), positioned ReadFile/WriteFile, handle metadata with the reparse tag,
// volume serial, file index and creation time.

#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_system.hpp"

namespace velquor::files {

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t max_transfer = 0x40000000;
// FILETIME counts 100 ns steps since 1601-01-01; the Unix epoch lies 11,644,473,600 s later.
constexpr std::int64_t ticks_to_1970 = 116444736000000000LL;
constexpr std::int64_t ticks_per_second = 10000000;

FileTime time_of_ticks(std::int64_t ticks) {
  const std::int64_t since_1970 = ticks - ticks_to_1970;
  std::int64_t seconds = since_1970 / ticks_per_second;
  std::int64_t rest = since_1970 % ticks_per_second;
  if (rest < 0) {
    rest += ticks_per_second;
    --seconds;
  }
  return {seconds, static_cast<std::uint32_t>(rest * 100)};
}

std::int64_t ticks_of(FileTime time) {
  return ticks_to_1970 + time.seconds * ticks_per_second + time.nanoseconds / 100;
}

FileTime time_of(const FILETIME& time) {
  return time_of_ticks(static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                 time.dwLowDateTime));
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// The metadata of an open handle. A reparse point whose tag is a name surrogate (a symbolic
// link, a junction) reads as a link.
FsResult<FileInfo> handle_info(HANDLE handle, const Path& path) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION numbers{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      !GetFileInformationByHandle(handle, &numbers)) {
    return failure(last_error(FileOperation::status, path));
  }
  FileInfo info;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    info.type = FileType::symlink;
    info.name_surrogate = true;
  } else if (standard.Directory) {
    info.type = FileType::directory;
  } else if (GetFileType(handle) == FILE_TYPE_DISK) {
    info.type = FileType::regular;
  }
  info.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  info.modified = time_of_ticks(basic.LastWriteTime.QuadPart);
  info.accessed = time_of_ticks(basic.LastAccessTime.QuadPart);
  info.identity.device = numbers.dwVolumeSerialNumber;
  info.identity.file = (static_cast<std::uint64_t>(numbers.nFileIndexHigh) << 32) | numbers.nFileIndexLow;
  info.identity.birth = time_of_ticks(basic.CreationTime.QuadPart);
  return info;
}

// The owners a file of this user has: the user's own SID, and the token's default owner, which
// files the user makes get (the Administrators group for an elevated administrator). Read once.
class UserOwners {
 public:
  static const UserOwners& get() {
    static const UserOwners owners;
    return owners;
  }
  bool match(PSID owner) const {
    for (const auto& sid : sids_) {
      if (sid && EqualSid(owner, sid.get())) return true;
    }
    return false;
  }

 private:
  UserOwners() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    sids_[0] = copy_sid(token, TokenUser);
    sids_[1] = copy_sid(token, TokenOwner);
    CloseHandle(token);
  }
  // The SID the token holds for `kind` (TOKEN_USER and TOKEN_OWNER both start with it).
  static std::unique_ptr<BYTE[]> copy_sid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return nullptr;
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!GetTokenInformation(token, kind, buffer.get(), size, &size)) return nullptr;
    const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.get())->Owner;
    const DWORD length = GetLengthSid(sid);
    auto copy = std::make_unique<BYTE[]>(length);
    if (!CopySid(length, copy.get(), sid)) return nullptr;
    return copy;
  }
  std::unique_ptr<BYTE[]> sids_[2];
};

// Whether the file's owner is this user; false when the owner cannot be read (a handle opened
// without READ_CONTROL, a file whose owner denies it to us).
bool owned_by_this_user(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool ours = owner != nullptr && UserOwners::get().match(owner);
  LocalFree(descriptor);
  return ours;
}

// The extended-length form (\\?\C:\...).
FsResult<Path> final_path_of(HANDLE handle, const Path& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return failure(last_error(FileOperation::final_path, path));
    if (length < buffer.size()) {
      buffer.resize(length);
      return Path(buffer);
    }
    buffer.resize(length + 1);
  }
}

// A rename over `to` that also works while other programs hold `to` open (sharing delete, as
// editors and our own reads do): its old file lives on, nameless, until they close it. A plain
// MoveFileExW fails with ERROR_ACCESS_DENIED then. NTFS has these POSIX semantics since Windows 10
// 1607; where the system lacks them (older systems, FAT, Wine) the error is ERROR_NOT_SUPPORTED,
// which tells the caller to fall back to MoveFileExW.
FsStatus rename_with_posix_semantics(const Path& from, const Path& to) {
  // FileRenameInfoEx; the SDK headers declare it only for newer targets than ours.
  constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  HANDLE opened = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return failure(last_error(FileOperation::replace, from));
  Handle source(opened);
  const std::wstring& name = to.native();
  // The structure ends in the name; 8-byte words keep it aligned.
  const std::size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint64_t> buffer((bytes + 7) / 8, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  if (SetFileInformationByHandle(source.get(), rename_info_ex, info, static_cast<DWORD>(bytes))) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
    return failure(FsError{FileOperation::replace, FsErrorKind::other, ERROR_NOT_SUPPORTED, to});
  }
  return failure(FsError{FileOperation::replace, kind_of_native_error(static_cast<int>(code)), static_cast<int>(code), to});
}

// For metadata only, folders included.
// With READ_CONTROL where the file grants it, for its owner: neither access conflicts with any
// program's sharing.
HANDLE open_for_metadata(const Path& path, Links links) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (links == Links::no_follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return handle;
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
}

class WindowsFile final : public File {
 public:
  WindowsFile(HANDLE handle, Path path) : handle_(handle), path_(std::move(path)) {}

  const Path& path() const override { return path_; }
  FsResult<FileInfo> info() const override { return handle_info(handle_.get(), path_); }
  FsResult<Path> final_path() const override { return final_path_of(handle_.get(), path_); }

  FsResult<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED position = at_offset(offset + done);
      DWORD got = 0;
      const DWORD wanted = static_cast<DWORD>((std::min)(size - done, max_transfer));
      if (!ReadFile(handle_.get(), out + done, wanted, &got, &position)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return failure(last_error(FileOperation::read, path_));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  FsStatus write_at(std::uint64_t offset, std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED position = at_offset(offset + done);
      DWORD put = 0;
      const DWORD wanted = static_cast<DWORD>((std::min)(bytes.size() - done, max_transfer));
      if (!WriteFile(handle_.get(), bytes.data() + done, wanted, &put, &position)) {
        return failure(last_error(FileOperation::write, path_));
      }
      if (put == 0) return failure(make_error(FileOperation::write, FsErrorKind::other, path_));
      done += put;
    }
    return {};
  }

  FsStatus flush() override {
    if (!FlushFileBuffers(handle_.get())) return failure(last_error(FileOperation::flush, path_));
    return {};
  }

  FsStatus set_times(FileTime accessed, FileTime modified) override {
    // Zero leaves a time as it is: the creation and change times are not touched.
    FILE_BASIC_INFO basic{};
    basic.LastAccessTime.QuadPart = ticks_of(accessed);
    basic.LastWriteTime.QuadPart = ticks_of(modified);
    if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
      return failure(last_error(FileOperation::set_times, path_));
    }
    return {};
  }

  FsStatus take_permissions_of(const FileInfo*) override {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
      return failure(last_error(FileOperation::set_permissions, path_));
    }
    return {};
  }

  FsStatus close() override {
    if (!handle_.close()) return failure(last_error(FileOperation::write, path_));
    return {};
  }

 private:
  Handle handle_;
  Path path_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  FsResult<FileInfo> status(const Path& path, Links links) const override {
    Handle handle(open_for_metadata(path, links));
    if (!handle.valid()) return failure(last_error(FileOperation::status, path));
    auto info = handle_info(handle.get(), path);
    if (info) info->owned_by_caller = owned_by_this_user(handle.get());
    return info;
  }

  FsResult<Path> final_path(const Path& path) const override {
    Handle handle(open_for_metadata(path, Links::follow));
    if (!handle.valid()) return failure(last_error(FileOperation::final_path, path));
    return final_path_of(handle.get(), path);
  }

  FsResult<std::vector<FsResult<DirectoryEntry>>> list_directory(const Path& path,
                                                                 std::size_t max_entries) const override {
    std::wstring pattern = path.native();
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FsResult<DirectoryEntry>> entries;
    if (found == INVALID_HANDLE_VALUE) {
      // A drive root without entries has not even "." to find.
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
      return failure(last_error(FileOperation::list, path));
    }
    DWORD error = ERROR_NO_MORE_FILES;
    while (true) {
      const std::wstring_view name = data.cFileName;
      if (name != L"." && name != L"..") {
        if (entries.size() >= max_entries) {
          error = ERROR_SUCCESS;
          break;
        }
        const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // For a reparse point the listing carries its tag in dwReserved0.
        const bool surrogate = reparse && IsReparseTagNameSurrogate(data.dwReserved0);
        FileType type = FileType::regular;
        if (surrogate) {
          type = FileType::symlink;
        } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          type = FileType::directory;
        } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
          type = FileType::other;
        }
        entries.emplace_back(DirectoryEntry{utf8_of(Path(std::wstring(name))), type, surrogate,
                                            time_of(data.ftLastWriteTime)});
      }
      if (!FindNextFileW(found, &data)) {
        error = GetLastError();
        break;
      }
    }
    FindClose(found);
    if (error != ERROR_NO_MORE_FILES && error != ERROR_SUCCESS) {
      SetLastError(error);
      return failure(last_error(FileOperation::list, path));
    }
    return entries;
  }

  FsResult<std::unique_ptr<File>> open(const Path& path, Access access, Links links) const override {
    const DWORD rights = access == Access::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (links == Links::no_follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileW(path.c_str(), rights, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure(last_error(FileOperation::open, path));
    auto file = std::make_unique<WindowsFile>(handle, path);
    // A disk file only: a pipe or a device (\\.\pipe\x, CON) could hold a read until another
    // program writes; a reparse point opened as itself is no regular file either.
    auto info = file->info();
    if (!info) return failure(std::move(info.error()));
    if (info->type != FileType::regular) return failure(make_error(FileOperation::open, FsErrorKind::not_regular, path));
    return std::unique_ptr<File>(std::move(file));
  }

  FsResult<std::unique_ptr<File>> create_new(const Path& path, Visibility) const override {
    // Delete sharing lets the file be renamed over a target while it is still open. Files under
    // the user's profile inherit its access list, which admits the user alone.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure(last_error(FileOperation::create, path));
    return std::unique_ptr<File>(std::make_unique<WindowsFile>(handle, path));
  }

  FsResult<std::unique_ptr<File>> lock_exclusive(const Path& path) const override {
    // LockFileEx locks belong to the handle, so a second handle conflicts even inside this process.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure(last_error(FileOperation::open, path));
    auto file = std::make_unique<WindowsFile>(handle, path);
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
      FsError error = last_error(FileOperation::lock, path);
      error.kind = FsErrorKind::locked;
      return failure(std::move(error));
    }
    return std::unique_ptr<File>(std::move(file));
  }

  FsStatus create_directory(const Path& path, Visibility) const override {
    if (!CreateDirectoryW(path.c_str(), nullptr)) return failure(last_error(FileOperation::create_folder, path));
    return {};
  }

  FsStatus remove_file(const Path& path) const override {
    if (!DeleteFileW(path.c_str())) return failure(last_error(FileOperation::remove, path));
    return {};
  }

  FsStatus remove_empty_directory(const Path& path) const override {
    if (!RemoveDirectoryW(path.c_str())) return failure(last_error(FileOperation::remove, path));
    return {};
  }

  FsStatus rename_no_replace(const Path& from, const Path& to) const override {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return failure(last_error(FileOperation::rename, from));
    return {};
  }

  FsStatus replace(const Path& from, const Path& to) const override {
    if (auto renamed = rename_with_posix_semantics(from, to); renamed || renamed.error().code != ERROR_NOT_SUPPORTED) {
      return renamed;
    }
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return failure(last_error(FileOperation::replace, to));
    }
    return {};
  }

  // NTFS journals its metadata: a completed rename survives a power cut without a folder flush.
  FsStatus flush_folder(const Path&) const override { return {}; }

  FsStatus set_modified_time(const Path& path, FileTime time) const override {
    Handle handle(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return failure(last_error(FileOperation::set_times, path));
    FILE_BASIC_INFO basic{};
    basic.LastWriteTime.QuadPart = ticks_of(time);
    if (!SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof basic)) {
      return failure(last_error(FileOperation::set_times, path));
    }
    return {};
  }
};

}  // namespace

const FileSystem& native_file_system() {
  static const WindowsFileSystem file_system;
  return file_system;
}

}  // namespace velquor::files
