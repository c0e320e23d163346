#pragma once
// The errors that jobs raise themselves rather than receive from the operation they call.

#include <string_view>

#include "core/app_error.hpp"

namespace velquor::desktop {

// A job that did not run to its end, or a state lock left broken by one.
inline AppError local_core_unavailable() {
  return make_app_error("LOCAL_CORE_UNAVAILABLE", "本地核心暂时不可用，请重新启动应用。", true);
}

// A profile job while an application update installs.
inline AppError installing_update_busy() {
  return make_app_error("UPDATE_BUSY", "应用正在安装更新，请完成后重试。", true);
}

// The two probe commands each have their own message.
inline constexpr std::string_view provider_test_busy_message = "已有测试正在运行，请等待完成。";
inline constexpr std::string_view profile_test_busy_message = "已有测试正在运行，请稍后再试。";

inline AppError probe_busy(std::string_view message) { return make_app_error("PROBE_BUSY", message, true); }

}  // namespace velquor::desktop
