/*
 * Implements the file-system interface with Win32 calls on UTF-16 paths converted from UTF-8.
 * Failures become the thread's last Win32 error, wrapped as a system_category error_code, so each
 * error must be read right after the failing call. A small Handle owner closes opened handles on
 * every return path. Times convert between FILETIME ticks since 1601 and FileTime since the Unix
 * epoch.
 */
#include "platform/file_system.hpp"

#include <windows.h>

#include <filesystem>

#include "platform/windows/wide_text.hpp"

namespace velquor::platform {

namespace {

using windows::from_wide;
using windows::to_wide;

// Wraps a Win32 code in system_category, so its message and comparisons follow Windows' meaning of
// the number; fail_last must run before any other call can reset the last error.
std::error_code error_from(DWORD code) { return {static_cast<int>(code), std::system_category()}; }
tl::unexpected<std::error_code> fail_last() { return tl::unexpected(error_from(GetLastError())); }

// FILETIME counts 100 ns steps since 1601-01-01; the Unix epoch lies 11,644,473,600 s later.
constexpr std::int64_t epoch_offset_ticks = 116444736000000000LL;

// Joins the two 32-bit halves and shifts to the Unix epoch: high 0x019DB1DE and low 0xD53E8000
// give 116444736000000000 ticks, which is zero after the offset, the epoch itself; earlier times
// come out negative.
FileTime to_file_time(const FILETIME& t) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) -
      epoch_offset_ticks;
  return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(ticks)));
}

// The reverse trip: one second after the epoch is 10,000,000 ticks plus the offset, then split
// into low and high 32-bit words.
FILETIME from_file_time(FileTime time) {
  const auto ticks =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(time.time_since_epoch())
          .count() +
      epoch_offset_ticks;
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
  out.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  return out;
}

// Owns one HANDLE and closes it once; copying is deleted so no two owners close the same handle.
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
    // Marks the owner empty before closing, so the destructor does not close again, and reports
    // whether CloseHandle succeeded for callers that must act on it.
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileType type_of(DWORD attributes, bool name_surrogate) {
  // Order matters: a name surrogate (symbolic link, junction) is a link even when it also carries
  // the directory attribute.
  if (name_surrogate) return FileType::symlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileType::other;
  return FileType::regular;
}

FsResult<FileStatus> status_of(std::string_view path, bool follow) {
  // BACKUP_SEMANTICS is needed to open directories; without follow, OPEN_REPARSE_POINT opens the
  // link itself rather than its target.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle file(CreateFileW(to_wide(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.valid()) return fail_last();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return fail_last();
  bool name_surrogate = false;
  // The reparse tag is only needed when the link itself was opened; a followed open already stands
  // on the target.
  if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof(tag))) return fail_last();
    name_surrogate = IsReparseTagNameSurrogate(tag.ReparseTag);
  }
  FileStatus status;
  status.type = type_of(info.dwFileAttributes, name_surrogate);
  status.name_surrogate = name_surrogate;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modified = to_file_time(info.ftLastWriteTime);
  status.identity = FileIdentity{info.dwVolumeSerialNumber,
                                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0};
  return status;
}

// Reads up to count bytes at offset in 64 KiB steps, each at an explicit position, and stops early
// at end of file, so the result can be shorter; for example, a count of 100000 reads 65536 bytes,
// then 34464.
FsResult<std::string> read_handle(HANDLE file, std::uint64_t offset, std::size_t count) {
  std::string out;
  std::size_t done = 0;
  constexpr std::size_t chunk = 1 << 16;
  while (done < count) {
    const DWORD want = static_cast<DWORD>((std::min)(chunk, count - done));
    out.resize(done + want);
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    if (!ReadFile(file, out.data() + done, want, &read, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return fail_last();
    }
    if (read == 0) break;
    done += read;
  }
  out.resize(done);
  return out;
}

// A disk file only: a pipe or a device (\\.\pipe\x, CON) could hold a read until another
// program writes, and the files read here are outside files.
HANDLE open_read_handle(std::string_view path) {
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    // Set after CloseHandle, so the caller's GetLastError sees this code rather than the close's.
    SetLastError(ERROR_INVALID_FUNCTION);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

class WindowsReadableFile final : public ReadableFile {
 public:
  explicit WindowsReadableFile(HANDLE handle) : file_(handle) {}
  FsResult<std::uint64_t> size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_.get(), &size)) return fail_last();
    return static_cast<std::uint64_t>(size.QuadPart);
  }
  FsResult<std::string> read_at(std::uint64_t offset, std::size_t count) override {
    return read_handle(file_.get(), offset, count);
  }

 private:
  Handle file_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  FsResult<FileStatus> status(std::string_view path) const override { return status_of(path, true); }
  FsResult<FileStatus> link_status(std::string_view path) const override { return status_of(path, false); }

  FsResult<std::vector<FsResult<DirectoryEntry>>> list_directory(std::string_view path,
                                                                 std::size_t max_entries) const override {
    std::wstring pattern = to_wide(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FsResult<DirectoryEntry>> entries;
    if (found == INVALID_HANDLE_VALUE) {
      // A drive root without entries has not even "." to find.
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
      return fail_last();
    }
    // NO_MORE_FILES is the normal end and SUCCESS marks a stop at the cap; any other code fails
    // the whole listing.
    DWORD error = ERROR_NO_MORE_FILES;
    while (true) {
      const std::wstring_view name = data.cFileName;
      if (name != L"." && name != L"..") {
        // The cap is checked when one more real entry shows up, so . and .. never count: with a
        // max of 2 and entries a, b and c, the listing returns a and b.
        if (entries.size() >= max_entries) {
          error = ERROR_SUCCESS;
          break;
        }
        const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // For a reparse point the listing carries its tag in dwReserved0.
        const bool name_surrogate = reparse && IsReparseTagNameSurrogate(data.dwReserved0);
        entries.emplace_back(DirectoryEntry{from_wide(name), type_of(data.dwFileAttributes, name_surrogate),
                                            name_surrogate, to_file_time(data.ftLastWriteTime)});
      }
      if (!FindNextFileW(found, &data)) {
        error = GetLastError();
        break;
      }
    }
    FindClose(found);
    if (error != ERROR_NO_MORE_FILES && error != ERROR_SUCCESS) return tl::unexpected(error_from(error));
    return entries;
  }

  FsResult<std::unique_ptr<ReadableFile>> open_for_reading(std::string_view path) const override {
    HANDLE file = open_read_handle(path);
    if (file == INVALID_HANDLE_VALUE) return fail_last();
    return std::make_unique<WindowsReadableFile>(file);
  }

  FsResult<std::string> read_at_most(std::string_view path, std::size_t limit) const override {
    Handle file(open_read_handle(path));
    if (!file.valid()) return fail_last();
    return read_handle(file.get(), 0, limit);
  }

  FsStatus create_directory(std::string_view path) const override {
    if (!CreateDirectoryW(to_wide(path).c_str(), nullptr)) return fail_last();
    return {};
  }

  FsStatus create_directories(std::string_view path) const override {
    // An empty path asks for nothing and succeeds; the wide path avoids any code-page conversion.
    if (path.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(to_wide(path)), error);
    if (error) return tl::unexpected(error);
    return {};
  }

  FsStatus create_new_file(std::string_view path, std::string_view contents) const override {
    const std::wstring name = to_wide(path);
    // CREATE_NEW fails when the file exists, and only readers may share it while it is written.
    Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.valid()) return fail_last();
    std::size_t done = 0;
    while (done < contents.size()) {
      DWORD written = 0;
      // Written in pieces of at most 1 MiB, since WriteFile takes a 32-bit length.
      const DWORD want = static_cast<DWORD>((std::min<std::size_t>)(contents.size() - done, 1 << 20));
      if (!WriteFile(file.get(), contents.data() + done, want, &written, nullptr) || written == 0) {
        // The error is taken before closing and deleting, which would replace it; a zero-byte
        // write with no error counts as a write fault.
        const DWORD error = GetLastError();
        // Opened without delete sharing, the partial file can only be removed once this handle is
        // closed.
        file.close();
        DeleteFileW(name.c_str());
        return tl::unexpected(error_from(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error));
      }
      done += written;
    }
    // A failed close also removes the file, so no half-written file stays behind.
    if (!file.close()) {
      const DWORD error = GetLastError();
      DeleteFileW(name.c_str());
      return tl::unexpected(error_from(error));
    }
    return {};
  }

  FsStatus remove_file(std::string_view path) const override {
    if (!DeleteFileW(to_wide(path).c_str())) return fail_last();
    return {};
  }

  FsStatus remove_empty_directory(std::string_view path) const override {
    if (!RemoveDirectoryW(to_wide(path).c_str())) return fail_last();
    return {};
  }

  FsStatus rename_no_replace(std::string_view from, std::string_view to) const override {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (!MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), 0)) return fail_last();
    return {};
  }

  FsStatus set_modified_time(std::string_view path, FileTime time) const override {
    // Only attribute-write access is asked for; BACKUP_SEMANTICS lets this touch directories too.
    Handle file(CreateFileW(to_wide(path).c_str(), FILE_WRITE_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return fail_last();
    const FILETIME written = from_file_time(time);
    if (!SetFileTime(file.get(), nullptr, nullptr, &written)) return fail_last();
    return {};
  }
};

}  // namespace

const FileSystem& native_file_system() {
  // One instance, built on the first call; static initialisation is thread-safe.
  static const WindowsFileSystem file_system;
  return file_system;
}

}  // namespace velquor::platform
