#include "platform/process_id.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace velquor::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool process_is_running(std::uint32_t process_id) {
  // 0 and values beyond pid_t would address process groups or nothing.
  if (process_id == 0 || process_id > static_cast<std::uint32_t>(INT32_MAX)) return false;
  if (::kill(static_cast<pid_t>(process_id), 0) == 0) return true;
  return errno == EPERM;
}

}  // namespace velquor::platform
