#include "infrastructure/updates/install_update.hpp"

#include "platform/files/write_atomic.hpp"
#include "platform/process/process.hpp"

namespace velquor::updates {

UpdateResult<void> install_update(const std::filesystem::path&, const std::filesystem::path& staging_folder,
                                  std::string_view verified_bytes) {
  if (verified_bytes.empty()) return update_failure("an empty installer");
  const std::filesystem::path installer = staging_folder / "velquor-update-setup.exe";
  // write_atomic makes the staging folder when it is missing.
  if (auto written = files::write_atomic(files::native_file_system(), installer, verified_bytes); !written) {
    return update_failure("the installer could not be staged");
  }
  // The installer waits for this process to end, replaces the program and starts it again.
  platform::ProcessSpec spec;
  spec.program = files::utf8_of(installer);
  spec.arguments = {"/UPDATE", "/S"};
  if (!platform::start_detached(spec)) return update_failure("the installer could not be started");
  return {};
}

}  // namespace velquor::updates
