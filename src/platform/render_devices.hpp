#pragma once
// The machine's graphics render devices: what a GL compositor could draw with. Linux lists its
// DRM render nodes; other systems report none (their web view chooses for itself).

#include <string>
#include <vector>

namespace velquor::platform {

struct RenderDevice {
  std::string path;    // "/dev/dri/renderD128"
  std::string driver;  // the kernel driver's name ("i915", "amdgpu", "vgem"), empty when unknown
  bool usable = false;  // this process may open it for reading and writing
};

std::vector<RenderDevice> render_devices();

// The same, read from other folders than /dev/dri and /sys/class/drm.
std::vector<RenderDevice> render_devices_in(const std::string& device_folder, const std::string& class_folder);

}  // namespace velquor::platform
