#pragma once
// The update commands' own errors. The self-update component's errors are never passed on.

#include "core/app_error.hpp"

namespace velquor::desktop {

inline AppError update_failed() {
  return make_app_error("UPDATE_FAILED", "更新检查或安装失败，请检查网络与发布配置后重试。", true);
}

inline AppError update_command_busy() { return make_app_error("UPDATE_BUSY", "已有更新操作正在进行。", true); }

// The new program is in place but could not be started: nothing half-installed is started
// again, profile operations stay stopped, and the user restarts by hand.
inline AppError update_restart_required() {
  return make_app_error("UPDATE_RESTART_REQUIRED", "更新已安装，但应用未能自动重启，请手动重新启动 Velquor。", false);
}

}  // namespace velquor::desktop
