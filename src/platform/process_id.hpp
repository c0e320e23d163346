#pragma once
// Process identities, as lock files record their owners.

#include <cstdint>

namespace velquor::platform {

std::uint32_t current_process_id();

// True while a process with this id exists (also one that this user may not signal or open);
// false once it has ended. A zombie that has not been reaped still exists.
bool process_is_running(std::uint32_t process_id);

}  // namespace velquor::platform
