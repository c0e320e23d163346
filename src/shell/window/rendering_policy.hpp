#pragma once
// Whether the page is composited with GL. WebKit composites with GL by default; on software
// rendering (no GPU, or Mesa told to draw in software) that costs about a fifth of a second to
// the first paint and some 80 MB in the web process, for no gain, so there the page is drawn
// without it.

#include <vector>

#include "platform/render_devices.hpp"
#include "shell/data_directory.hpp"

namespace velquor::shell {

// True when some render device can be opened and belongs to a driver that renders (not vgem or
// vkms), and Mesa is not forced to software (LIBGL_ALWAYS_SOFTWARE set to a true value,
// GALLIUM_DRIVER naming llvmpipe, softpipe or swr).
bool has_hardware_rendering(const std::vector<platform::RenderDevice>& devices, const EnvironmentLookup& environment);

}  // namespace velquor::shell
