#pragma once
// The errors of the settings store that more than one step answers.

#include "core/app_error.hpp"

namespace velquor::settings_store {

inline AppError settings_unavailable() {
  return make_app_error("METADATA_UNAVAILABLE", "无法读写应用设置，请检查应用数据目录权限。", true);
}

inline AppError revision_conflict() { return make_app_error("REVISION_CONFLICT", "设置已变化，请重新读取后再试。", true); }

}  // namespace velquor::settings_store
