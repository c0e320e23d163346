#include "infrastructure/updates/install_update.hpp"

#include "platform/files/write_atomic.hpp"

namespace velquor::updates {

UpdateResult<void> install_update(const std::filesystem::path& installed_executable, const std::filesystem::path&,
                                  std::string_view verified_bytes) {
  if (verified_bytes.empty()) return update_failure("an empty program");
  // write_atomic keeps the old file's mode, so the program stays executable.
  if (auto written = files::write_atomic(files::native_file_system(), installed_executable, verified_bytes); !written) {
    return update_failure("the program could not be replaced");
  }
  return {};
}

}  // namespace velquor::updates
