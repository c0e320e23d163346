// GL compositing only where a render device draws in hardware and Mesa is not told otherwise.

#include "shell/window/rendering_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velquor::shell {
namespace {

// One row: a label, the render devices found, the variables the lookup sees, and whether GL
// compositing should be chosen.
struct Case {
  std::string name;
  std::vector<platform::RenderDevice> devices;
  std::map<std::string, std::string, std::less<>> environment;
  bool hardware;
};

TEST(RenderingPolicy, HardwareOnlyWithARenderingDeviceAndNoSoftwareOverride) {
  const platform::RenderDevice gpu{"/dev/dri/renderD128", "i915", true};
  // The same device, but its third field is false, marking one this user cannot open, which does
  // not count.
  const platform::RenderDevice closed{"/dev/dri/renderD128", "i915", false};
  // vgem alone does not count as a rendering device, but beside a real GPU the GPU still decides.
  const platform::RenderDevice vgem{"/dev/dri/renderD129", "vgem", true};
  // An empty driver name is not treated as virtual, so this device counts as hardware.
  const platform::RenderDevice unknown{"/dev/dri/renderD130", "", true};
  // LIBGL_ALWAYS_SOFTWARE forces software for 1 or yes, but not for 0, False or empty.
  // GALLIUM_DRIVER naming llvmpipe or softpipe forces it too, while a hardware driver name leaves
  // hardware on.
  const std::vector<Case> cases = {
      {"no device (a server, a container)", {}, {}, false},
      {"a GPU", {gpu}, {}, true},
      {"a GPU this user may not open", {closed}, {}, false},
      {"only a virtual device without rendering", {vgem}, {}, false},
      {"a virtual device beside a GPU", {vgem, gpu}, {}, true},
      {"a device whose driver is unknown", {unknown}, {}, true},
      {"Mesa forced to software", {gpu}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, false},
      {"Mesa forced to software, any true text", {gpu}, {{"LIBGL_ALWAYS_SOFTWARE", "yes"}}, false},
      {"the override switched off", {gpu}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true},
      {"the override switched off in words", {gpu}, {{"LIBGL_ALWAYS_SOFTWARE", "False"}}, true},
      {"the override empty", {gpu}, {{"LIBGL_ALWAYS_SOFTWARE", ""}}, true},
      {"llvmpipe chosen", {gpu}, {{"GALLIUM_DRIVER", "llvmpipe"}}, false},
      {"softpipe chosen", {gpu}, {{"GALLIUM_DRIVER", "softpipe"}}, false},
      {"a hardware Gallium driver chosen", {gpu}, {{"GALLIUM_DRIVER", "radeonsi"}}, true},
  };
  for (const auto& c : cases) {
    const EnvironmentLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(has_hardware_rendering(c.devices, lookup), c.hardware) << c.name;
  }
}

}  // namespace
}  // namespace velquor::shell
