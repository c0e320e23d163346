/*
 * The Windows side of the rollout file. open refuses anything that is not a regular file, checked
 * both before and after opening, and shares reading, writing and deleting with Codex. Reads and
 * writes are positioned calls that loop until the whole range is done. stamp and restore_times
 * carry the size and times as seconds and nanoseconds since 1970, converted from and to FILETIME
 * ticks, so a caller can save a file's times and put them back.
 */
#include "infrastructure/codex_sessions/rollout_file.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/files/file_info.hpp"
#include "platform/files/windows/native_handle.hpp"

namespace velquor::codex_sessions {

namespace {

HANDLE handle_of(std::intptr_t native) { return files::as_handle(native); }

// FILETIME-style ticks: 100 ns steps since 1601-01-01.
constexpr std::int64_t ticks_to_1970 = 116444736000000000LL;
constexpr std::int64_t ticks_per_second = 10000000;

// Example: 1 second and 500 ns after 1970 gives ticks_to_1970 + 10000000 + 5; any nanoseconds
// below 100 are dropped.
std::int64_t ticks_of(std::int64_t seconds, std::int64_t nanoseconds) {
  return ticks_to_1970 + seconds * ticks_per_second + nanoseconds / 100;
}

void split_ticks(LARGE_INTEGER time, std::int64_t& seconds, std::int64_t& nanoseconds) {
  const std::int64_t since_1970 = time.QuadPart - ticks_to_1970;
  seconds = since_1970 / ticks_per_second;
  std::int64_t rest = since_1970 % ticks_per_second;
  // % truncates toward zero, so a time before 1970 leaves a negative remainder; borrowing one
  // second keeps nanoseconds within 0 to 999999900. Example: one tick before 1970 gives since_1970
  // = -1, then seconds -1 and nanoseconds 999999900.
  if (rest < 0) {
    rest += ticks_per_second;
    --seconds;
  }
  nanoseconds = rest * 100;
}

// The 64-bit offset split into the two 32-bit halves that OVERLAPPED takes.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// The largest count a single ReadFile or WriteFile call can take; longer transfers loop.
constexpr std::size_t max_transfer = std::numeric_limits<DWORD>::max();

}  // namespace

tl::expected<RolloutFile, RolloutOpenFailure> RolloutFile::open(const std::filesystem::path& path, Access access) {
  // Looked at before opening, the final reparse point itself: a link or a junction is refused,
  // never followed.
  auto entry = files::path_info(path, files::Links::no_follow);
  if (!entry) {
    if (entry.error().kind == files::FsErrorKind::not_found) return tl::unexpected(RolloutOpenFailure::missing);
    return tl::unexpected(RolloutOpenFailure::refused);
  }
  if (entry->type != files::FileType::regular) return tl::unexpected(RolloutOpenFailure::refused);

  // Codex keeps reading, appending to and deleting its rollout files meanwhile: share all three.
  const DWORD rights = access == Access::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself rather than its target, so a link
  // swapped in after the check is opened as itself and then refused by the type check.
  HANDLE handle = CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return tl::unexpected(RolloutOpenFailure::refused);
  // Wrapping the handle first means the refused path below still closes it through the destructor.
  RolloutFile file(files::as_native(handle), path);
  // The entry may have been swapped between the look and the open: check the opened file too.
  auto opened = files::handle_info(handle);
  if (!opened || opened->type != files::FileType::regular) return tl::unexpected(RolloutOpenFailure::refused);
  return file;
}

RolloutFile::RolloutFile(RolloutFile&& other) noexcept
    : native_(std::exchange(other.native_, files::as_native(INVALID_HANDLE_VALUE))), path_(std::move(other.path_)) {}

RolloutFile::~RolloutFile() {
  if (handle_of(native_) != INVALID_HANDLE_VALUE) CloseHandle(handle_of(native_));
}

std::optional<std::filesystem::path> RolloutFile::final_path() const {
  // The extended-length form (\\?\C:\...), as the canonical Codex home is written.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle_of(native_), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    // When the buffer is too small, the call returns the size it needs, and the loop grows the
    // buffer and asks again; a length below the buffer size is the copied path without its
    // terminator.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(length + 1);
  }
}

std::optional<std::size_t> RolloutFile::read_at(std::uint64_t offset, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED position = at_offset(offset + done);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(size - done, max_transfer));
    if (!ReadFile(handle_of(native_), out + done, wanted, &got, &position)) {
      // ERROR_HANDLE_EOF and a zero-byte read both end the loop, so a read past the end returns
      // the shorter count, possibly zero, instead of failing.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool RolloutFile::write_at(std::uint64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED position = at_offset(offset + done);
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size() - done, max_transfer));
    // A call that writes nothing counts as failure, which also keeps the loop from spinning.
    if (!WriteFile(handle_of(native_), bytes.data() + done, wanted, &put, &position) || put == 0) return false;
    done += put;
  }
  return true;
}

bool RolloutFile::sync() { return FlushFileBuffers(handle_of(native_)) != 0; }

std::optional<RolloutStamp> RolloutFile::stamp() const {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  // The size comes from the standard information and the times from the basic; if either query
  // fails there is no stamp.
  if (!GetFileInformationByHandleEx(handle_of(native_), FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle_of(native_), FileStandardInfo, &standard, sizeof standard)) {
    return std::nullopt;
  }
  RolloutStamp stamp;
  stamp.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  split_ticks(basic.LastAccessTime, stamp.access_seconds, stamp.access_nanoseconds);
  split_ticks(basic.LastWriteTime, stamp.write_seconds, stamp.write_nanoseconds);
  return stamp;
}

bool RolloutFile::restore_times(const RolloutStamp& stamp) {
  // Zero leaves a time as it is: the creation and change times are not touched.
  FILE_BASIC_INFO basic{};
  // Converting back through ticks_of is exact for stamps made by stamp(), whose nanoseconds are
  // whole multiples of 100.
  basic.LastAccessTime.QuadPart = ticks_of(stamp.access_seconds, stamp.access_nanoseconds);
  basic.LastWriteTime.QuadPart = ticks_of(stamp.write_seconds, stamp.write_nanoseconds);
  return SetFileInformationByHandle(handle_of(native_), FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace velquor::codex_sessions
