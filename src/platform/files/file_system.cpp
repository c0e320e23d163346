/*
 * Implements the shared parts of the file-system interface: conversion between system-clock times
 * and FileTime, the component-wise folder test, the default answers for optional File and
 * FileSystem operations, and error text. It also holds three helpers that work only through a
 * FileSystem argument, so a faulty or mapped file system can stand in for the native one.
 * create_directories checks upward until it finds an existing folder, then creates downward;
 * create_file_with and read_at_most each use one File and drop it when they return.
 */
#include "platform/files/file_system.hpp"

#include <algorithm>
#include <iterator>
#include <string>

namespace velquor::files {

FileTime file_time_of(std::chrono::system_clock::time_point time) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
  // floor rather than truncation keeps nanoseconds in 0..999999999 for times before 1970: -1.5 s
  // gives seconds -2 and nanoseconds 500000000.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  return FileTime{seconds.count(), static_cast<std::uint32_t>((since_epoch - seconds).count())};
}

std::chrono::system_clock::time_point system_time_of(FileTime time) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(time.seconds) + std::chrono::nanoseconds(time.nanoseconds)));
}

// Walks both component lists in step and answers true once every folder component has matched, so
// "/a/bc" is not within "/a/b" because "bc" differs from "b".
bool is_within(const Path& path, const Path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    // A trailing separator shows up as one empty last component.
    if (outer->empty() && std::next(outer) == folder.end()) break;
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

// By default there is nothing more to share, so this reports success without changing anything.
FsStatus File::share_like(const FileInfo*) { return {}; }

// The default can't name an unnamed file; only file systems whose create_unnamed succeeds need to
// override this.
FsStatus File::link_as(const Path& path) { return failure(make_error(FileOperation::link, FsErrorKind::unsupported, path)); }

// Reporting unsupported tells callers to fall back to create_new.
FsResult<std::unique_ptr<File>> FileSystem::create_unnamed(const Path& folder, Visibility) const {
  return failure(make_error(FileOperation::create, FsErrorKind::unsupported, folder));
}

std::string describe(const FsError& error) {
  // The names must follow the order of the FileOperation enum, because the enum value is used as
  // the index.
  static constexpr const char* operations[] = {
      "status", "final path", "list", "open", "create", "read", "write", "flush", "set times", "set permissions",
      "rename", "replace", "remove", "lock", "link", "create folder", "flush folder"};
  return std::string(operations[static_cast<int>(error.operation)]) + " " + utf8_of(error.path) + ": error " +
         std::to_string(error.code);
}

FsStatus create_directories(const FileSystem& fs, const Path& path, Visibility visibility) {
  // An empty path ends the recursion for relative paths, whose outermost parent is empty.
  if (path.empty()) return {};
  if (auto info = fs.status(path); info) {
    if (info->type == FileType::directory) return {};
    return failure(make_error(FileOperation::create_folder, FsErrorKind::not_a_folder, path));
  } else if (info.error().kind != FsErrorKind::not_found) {
    FsError error = std::move(info.error());
    error.operation = FileOperation::create_folder;
    return failure(std::move(error));
  }
  const Path parent = path.parent_path();
  // A root is its own parent ("/" gives "/"), so this test stops the recursion there.
  if (!parent.empty() && parent != path) {
    if (auto made = create_directories(fs, parent, visibility); !made) return made;
  }
  auto made = fs.create_directory(path, visibility);
  // Another process may have made it meanwhile; what counts is a folder being there now.
  if (!made && made.error().kind != FsErrorKind::already_exists) return made;
  // Status is checked again because already_exists may mean another process put a plain file at
  // the path.
  auto info = fs.status(path);
  if (!info) return failure(std::move(info.error()));
  if (info->type != FileType::directory) {
    return failure(make_error(FileOperation::create_folder, FsErrorKind::not_a_folder, path));
  }
  return {};
}

FsStatus create_file_with(const FileSystem& fs, const Path& path, std::string_view contents, Visibility visibility) {
  auto file = fs.create_new(path, visibility);
  if (!file) return failure(std::move(file.error()));
  auto written = (*file)->write_at(0, contents);
  // A failing close counts as a failed write, since buffered bytes may be lost.
  if (written) written = (*file)->close();
  if (!written) {
    (void)(*file)->close();
    (void)fs.remove_file(path);
  }
  return written;
}

FsResult<std::string> read_at_most(const FileSystem& fs, const Path& path, std::size_t limit) {
  auto file = fs.open(path, Access::read);
  if (!file) return failure(std::move(file.error()));
  std::string out;
  constexpr std::size_t chunk = 64 * 1024;
  while (out.size() < limit) {
    const std::size_t done = out.size();
    // Reads in 64 KiB steps up to the limit: with a limit of 100000 it asks for 65536 bytes, then
    // 34464.
    const std::size_t want = std::min(chunk, limit - done);
    out.resize(done + want);
    auto got = (*file)->read_at(done, out.data() + done, want);
    if (!got) return failure(std::move(got.error()));
    out.resize(done + *got);
    // A short read means the end of the file was reached.
    if (*got < want) break;
  }
  return out;
}

}  // namespace velquor::files
