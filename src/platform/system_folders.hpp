#pragma once
// Folders the system names for every program.

#include <string>

namespace velquor::platform {

// The system's temporary folder: TMPDIR when it names an absolute folder, else /tmp on POSIX;
// what GetTempPath2W (GetTempPathW where that is missing) returns on Windows.
std::string system_temp_directory();

}  // namespace velquor::platform
