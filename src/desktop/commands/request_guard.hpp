#pragma once
// The check every command makes before any work: the call comes from the window labelled "main"
// and carries a UUID request id. Both failures read the same.

#include <string_view>

#include "core/result.hpp"

namespace velquor::desktop {

inline constexpr std::string_view main_window_label = "main";

AppError invalid_request();

// The label is compared byte for byte; the request id is parsed only when the label passed.
Status check_request_guard(std::string_view window_label, std::string_view request_id);

}  // namespace velquor::desktop
