/*
 * Builds the busy errors the configuration locks return, each a fixed code with a user-facing
 * message.
 */
#include "infrastructure/locks/lock_errors.hpp"

namespace velquor::locks {

AppError workbuddy_config_busy() {
  return make_app_error("WORKBUDDY_CONFIG_BUSY", "WorkBuddy 正在修改模型配置，请稍后重试。", true);
}

AppError harness_config_busy() { return make_app_error("HARNESS_CONFIG_BUSY", "Harness 正在修改配置，请稍后重试。", true); }

}  // namespace velquor::locks
