#pragma once
// The file system behind one interface, so tests can run any file-touching code against a
// fault-injecting implementation (faulty_file_system.hpp) or a mapped tree. Every operation
// answers what the system said (FsError); callers give it meaning.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_error.hpp"
#include "platform/files/file_info.hpp"
#include "platform/files/path.hpp"

namespace velquor::files {

// An open file, read and written at explicit offsets. Other programs may read, write, rename and
// delete it meanwhile (full sharing on Windows). Closed when destroyed.
class File {
 public:
  virtual ~File() = default;

  // The path it was opened or created at.
  virtual const Path& path() const = 0;
  virtual FsResult<FileInfo> info() const = 0;
  // Where the open file really is, every link resolved, taken from the open file itself.
  virtual FsResult<Path> final_path() const = 0;

  // Up to `size` bytes from `offset`; fewer only at the end of the file.
  virtual FsResult<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t size) = 0;
  // All the bytes at `offset`, or an error.
  virtual FsStatus write_at(std::uint64_t offset, std::string_view bytes) = 0;
  // Flushes written bytes to stable storage. Kept apart from the writes, so several writes can
  // share one flush.
  virtual FsStatus flush() = 0;
  virtual FsStatus set_times(FileTime accessed, FileTime modified) = 0;
  // Gives a file made by create_new or create_unnamed the owner's part of the permissions of the
  // file it is about to replace (POSIX), or the normal attributes (Windows). Group and others get
  // their part only from share_like, once the file has taken the other's place, so that a file
  // left behind by a killed writer stays private.
  virtual FsStatus take_permissions_of(const FileInfo* replaced) = 0;
  // The rest of the replaced file's permissions: its group, other and special bits (POSIX;
  // nothing to do on Windows).
  virtual FsStatus share_like(const FileInfo* replaced);
  // Gives a file made by create_unnamed its first name, in the folder it was made in:
  // already_exists when anything is there, unsupported where the system cannot name it. path()
  // is that name afterwards.
  virtual FsStatus link_as(const Path& path);
  // Closes now, reporting a failure of the close itself.
  virtual FsStatus close() = 0;
};

enum class Access { read, read_write };
enum class Links { follow, no_follow };
// Who may read a new file or folder: its owner only (0600 / 0700), or as the system's defaults
// allow (0644 / 0777 less the umask).
enum class Visibility { owner_only, system_default };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual FsResult<FileInfo> status(const Path& path, Links links = Links::follow) const = 0;
  // The path with every link (and on Windows every junction) resolved. The path must exist.
  virtual FsResult<Path> final_path(const Path& path) const = 0;
  // The entries of a folder in the order the system lists them, "." and ".." left out; at most
  // `max_entries` of them. An entry whose details cannot be read is an error in its place.
  virtual FsResult<std::vector<FsResult<DirectoryEntry>>> list_directory(const Path& path,
                                                                         std::size_t max_entries = SIZE_MAX) const = 0;

  // An existing regular file. The open never waits (a FIFO answers at once), and anything but a
  // regular file is refused after it (not_regular). Links::no_follow refuses a final link.
  virtual FsResult<std::unique_ptr<File>> open(const Path& path, Access access,
                                               Links links = Links::follow) const = 0;
  // A new file for reading and writing, created exclusively (already_exists when anything is
  // there, a link included); on Windows with the temporary attribute.
  virtual FsResult<std::unique_ptr<File>> create_new(const Path& path, Visibility visibility) const = 0;
  // A new file for reading and writing in `folder` that has no name until link_as gives it one,
  // so a writer killed before that leaves nothing behind (O_TMPFILE on Linux). unsupported where
  // the system or the folder's file system cannot make one (then create_new is the way). path()
  // is the folder until it is named.
  virtual FsResult<std::unique_ptr<File>> create_unnamed(const Path& folder, Visibility visibility) const;
  // Opens (creating when missing, never truncating) and locks the whole file exclusively without
  // waiting: `locked` when another handle holds it, also one of this process.
  virtual FsResult<std::unique_ptr<File>> lock_exclusive(const Path& path) const = 0;

  // One new folder; already_exists when anything is at the path.
  virtual FsStatus create_directory(const Path& path, Visibility visibility) const = 0;
  virtual FsStatus remove_file(const Path& path) const = 0;
  // Fails unless the path is an empty folder.
  virtual FsStatus remove_empty_directory(const Path& path) const = 0;
  // Moves `from` to `to`; already_exists when anything is at `to`.
  virtual FsStatus rename_no_replace(const Path& from, const Path& to) const = 0;
  // Moves `from` over `to`, replacing a file there in one step; `from` may still be open.
  virtual FsStatus replace(const Path& from, const Path& to) const = 0;
  // Makes creations, renames and removals inside the folder durable (fsync on POSIX; Windows
  // commits them itself).
  virtual FsStatus flush_folder(const Path& path) const = 0;
  // Sets the last-write time of a file or folder; the access time stays.
  virtual FsStatus set_modified_time(const Path& path, FileTime time) const = 0;
};

// The operating system's own file system.
const FileSystem& native_file_system();

// The folder and every missing folder above it, each new one with `visibility`; an existing
// folder is fine, an empty path is fine, anything else in the way is not_a_folder.
FsStatus create_directories(const FileSystem& fs, const Path& path, Visibility visibility);

// A new file holding `contents`, as create_new makes it; a half-written file is removed again.
FsStatus create_file_with(const FileSystem& fs, const Path& path, std::string_view contents,
                          Visibility visibility = Visibility::system_default);

// At most `limit` bytes from the start of a regular file opened as open() does: ask for one byte
// more than a cap to tell an oversized file.
FsResult<std::string> read_at_most(const FileSystem& fs, const Path& path, std::size_t limit);

}  // namespace velquor::files
