#include "platform/render_devices.hpp"

namespace velquor::platform {

// WebView2 chooses its own rendering; nothing here asks.
std::vector<RenderDevice> render_devices_in(const std::string&, const std::string&) { return {}; }

std::vector<RenderDevice> render_devices() { return {}; }

}  // namespace velquor::platform
