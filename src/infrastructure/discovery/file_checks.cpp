/*
 * Existence tests that each make a single FileSystem::status call; a status that cannot be
 * obtained counts as absent. is_regular_file accepts anything that is not a directory.
 */
#include "infrastructure/discovery/file_checks.hpp"

namespace velquor::discovery {

bool path_exists(const files::FileSystem& fs, std::string_view path) { return fs.status(files::path_from_utf8(path)).has_value(); }

bool is_regular_file(const files::FileSystem& fs, std::string_view path) {
  const auto status = fs.status(files::path_from_utf8(path));
  return status && status->type != files::FileType::directory;
}

bool is_existing_directory(const files::FileSystem& fs, std::string_view path) {
  const auto status = fs.status(files::path_from_utf8(path));
  return status && status->type == files::FileType::directory;
}

}  // namespace velquor::discovery
