#pragma once
// The busy errors of the configuration locks: every failure to take one, whatever its cause,
// since the user can only wait and retry.

#include "core/app_error.hpp"

namespace velquor::locks {

AppError workbuddy_config_busy();
AppError harness_config_busy();

}  // namespace velquor::locks
