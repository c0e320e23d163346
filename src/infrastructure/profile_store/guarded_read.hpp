#pragma once
// The guarded read of a tool's configuration file. It refuses anything but a plain regular file,
// caps the size before reading, proves that the file read is the file that was meant (same
// canonical path, same creation mark) and that nothing changed while it was read, hashes the
// exact bytes and accepts UTF-8 only. It never writes the file and never converts it: a
// byte-order mark and CR LF line endings are only reported.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::profile_store {

// 2 MiB, inclusive.
inline constexpr std::uint64_t config_file_limit = 2ull * 1024 * 1024;

struct ConfigFileIdentity {
  std::filesystem::path path;  // canonical: every link resolved
  // The creation mark when the identity was taken; an identity without one never reads.
  std::optional<files::FileIdentity> created;
};

struct GuardedRead {
  std::string text;          // UTF-8, without a leading byte-order mark, line endings untouched
  std::string content_hash;  // SHA-256 of exactly the bytes read, mark included
  std::string read_at;       // UTC, RFC 3339 with milliseconds and "Z"
  bool had_bom = false;
  bool has_crlf = false;
};

// Resolves and tests a path before it is registered or read.
Result<ConfigFileIdentity> open_config_file(const std::filesystem::path& path,
                                           const files::FileSystem& fs = files::native_file_system());

// Reads the file named by the identity, checking on the way that the identity still holds.
Result<GuardedRead> read_config_file(const ConfigFileIdentity& identity,
                                     const files::FileSystem& fs = files::native_file_system());

// SHA-256 as 64 lower-case hexadecimal digits.
std::string content_hash(std::string_view bytes);

// FILE_NOT_FOUND, PERMISSION_DENIED or FILE_READ_ERROR: the one translation of file-system
// errors for both steps.
AppError map_read_error(const files::FsError& error);

// Tests only: called between the steps of read_config_file, so a test can change the file right
// there. nullptr turns it off.
enum class GuardedReadStep { before_open, before_read, after_read, before_last_canonical };
using GuardedReadPause = void (*)(GuardedReadStep step);
void set_guarded_read_pause_for_testing(GuardedReadPause pause);

}  // namespace velquor::profile_store
