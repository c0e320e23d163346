/*
 * Decides whether GL compositing is worth using: first two Mesa environment variables, read
 * through the given lookup, then the listed render devices.
 */
#include "shell/window/rendering_policy.hpp"

#include <string_view>

#include "core/text/ascii_case.hpp"

namespace velquor::shell {
namespace {

// Mesa reads a boolean variable as false for these texts (and the empty one) and true otherwise.
bool mesa_true(const std::optional<std::string>& value) {
  // Matching is case-insensitive, so "FALSE" or "No" read as false, while "2" or "yes" read as
  // true.
  if (!value || value->empty()) return false;
  for (const std::string_view no : {"0", "n", "no", "f", "false"}) {
    if (text::equal_ignoring_ascii_case(*value, no)) return false;
  }
  return true;
}

bool software_driver(std::string_view driver) { return driver == "vgem" || driver == "vkms"; }

}  // namespace

bool has_hardware_rendering(const std::vector<platform::RenderDevice>& devices, const EnvironmentLookup& environment) {
  if (mesa_true(environment("LIBGL_ALWAYS_SOFTWARE"))) return false;
  if (const auto gallium = environment("GALLIUM_DRIVER")) {
    for (const std::string_view software : {"llvmpipe", "softpipe", "swr"}) {
      // An exact, case-sensitive match: GALLIUM_DRIVER=LLVMPIPE does not count as software here.
      if (*gallium == software) return false;
    }
  }
  for (const auto& device : devices) {
    if (device.usable && !software_driver(device.driver)) return true;
  }
  return false;
}

}  // namespace velquor::shell
