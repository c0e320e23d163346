#include "infrastructure/discovery/file_checks.hpp"

namespace velquor::discovery {

bool path_exists(const platform::FileSystem& fs, std::string_view path) { return fs.status(path).has_value(); }

bool is_regular_file(const platform::FileSystem& fs, std::string_view path) {
  const auto status = fs.status(path);
  return status && status->type != platform::FileType::directory;
}

bool is_existing_directory(const platform::FileSystem& fs, std::string_view path) {
  const auto status = fs.status(path);
  return status && status->type == platform::FileType::directory;
}

}  // namespace velquor::discovery
