/*
 * Factory functions for the fixed AppErrors that the version runner and probe place in results.
 * Three of them share the VERSION_IO code and differ only in their message.
 */
#pragma once
// The errors of the version runner and probe, each with its fixed message; all retryable.

#include "core/app_error.hpp"

namespace velquor::versions {

// Returned when run_process cannot start the program at all.
inline AppError version_start_failed() {
  return make_app_error("VERSION_START_FAILED", "程序已找到，但无法启动版本检测。请检查安装及运行时。", true);
}
inline AppError version_output_unavailable() { return make_app_error("VERSION_IO", "版本输出不可用。", true); }
inline AppError version_read_failed() { return make_app_error("VERSION_IO", "无法读取版本输出。", true); }
inline AppError version_wait_failed() { return make_app_error("VERSION_IO", "无法等待版本检测。", true); }
inline AppError version_output_limit() {
  return make_app_error("VERSION_OUTPUT_LIMIT", "版本输出超过限制，已终止检测。", true);
}
// The program ran but exited with a nonzero code.
inline AppError version_exit_failed() {
  return make_app_error("VERSION_EXIT_FAILED", "程序已安装，但版本命令执行失败。请检查运行时或重新安装。", true);
}
// The program exited with 0, but no output line passed as a semantic version.
inline AppError version_format() { return make_app_error("VERSION_FORMAT", "程序已响应，但未返回可识别的版本号。", true); }
inline AppError version_timeout() { return make_app_error("VERSION_TIMEOUT", "版本检测超过 15 秒，已终止。", true); }
// Used by run_hidden_powershell for most of its failures, and by the probe when WorkBuddy is found
// without a version.
inline AppError version_failed() { return make_app_error("VERSION_FAILED", "已找到桌面应用，但无法读取安装包版本。", true); }
// Returned when claim_agent_flag finds the agent's flag already held.
inline AppError version_busy() { return make_app_error("VERSION_BUSY", "该 Agent 正在检测版本，请稍候。", true); }

}  // namespace velquor::versions
