/*
 * Reports no system proxy for any scheme on POSIX, whatever the scheme is.
 */
#include "platform/network/system_proxy.hpp"

namespace velquor::platform {

std::optional<SystemProxy> system_proxy_for(std::string_view) { return std::nullopt; }

}  // namespace velquor::platform
