/*
 * Lists the render nodes in a device folder, sorted by path. Each comes with whether this process
 * may read and write it and the driver named by the device/driver link in its class folder.
 */
#include "platform/render_devices.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace velquor::platform {

std::vector<RenderDevice> render_devices_in(const std::string& device_folder, const std::string& class_folder) {
  namespace fs = std::filesystem;
  std::vector<RenderDevice> found;
  std::error_code error;
  // An error opening or advancing the listing ends it quietly, keeping what was found so far.
  for (fs::directory_iterator it(device_folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("renderD")) continue;
    RenderDevice device;
    device.path = it->path().string();
    // Access is checked now, for the real user, and may change later.
    device.usable = ::access(device.path.c_str(), R_OK | W_OK) == 0;
    std::error_code link_error;
    const fs::path driver = fs::read_symlink(fs::path(class_folder) / name / "device" / "driver", link_error);
    // The driver stays empty when the link is missing or cannot be read.
    if (!link_error) device.driver = driver.filename().string();
    found.push_back(std::move(device));
  }
  // Sorting makes the order independent of the directory's own order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return found;
}

std::vector<RenderDevice> render_devices() { return render_devices_in("/dev/dri", "/sys/class/drm"); }

}  // namespace velquor::platform
