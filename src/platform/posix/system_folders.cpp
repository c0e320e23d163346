/*
 * The temporary folder is TMPDIR when that is an absolute path, otherwise /tmp.
 */
#include "platform/system_folders.hpp"

#include "platform/environment.hpp"

namespace velquor::platform {

std::string system_temp_directory() {
  if (auto tmpdir = read_environment_variable("TMPDIR"); tmpdir && tmpdir->starts_with('/')) return *tmpdir;
  return "/tmp";
}

}  // namespace velquor::platform
