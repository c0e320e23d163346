#pragma once
// The names of write_atomic's temporary files: ".tmp" and six letters or digits, of which the
// first three are random and the last three a check of those three and the target's file name.
// A left-over temporary file thus tells which target it was written for, so the next write of that
// target can remove it without touching a temporary file of another target or of another program
// that names its temporary files alike.

#include <string>
#include <string_view>

#include "platform/random.hpp"

namespace velquor::files {

// A fresh name for a temporary file of the target named `target_name`; false when the random
// source fails.
bool temporary_file_name(const platform::RandomSource& random, std::string_view target_name, std::string& name);

// Whether `name` is a temporary file name that write_atomic makes for the target `target_name`.
bool is_temporary_file_name_of(std::string_view name, std::string_view target_name);

}  // namespace velquor::files
