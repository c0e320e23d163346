#pragma once
// What the shell says about the application: names, version, the one window and its page.

#include <string_view>

namespace velquor::shell {

inline constexpr std::string_view product_name = "Velquor";
inline constexpr std::string_view product_version = "0.1.3";
inline constexpr int product_version_parts[] = {0, 1, 3};  // the same version, as numbers
// Names the per-user data folder.
inline constexpr std::string_view app_identifier = "dev.norrow.desktop";

// The command layer accepts calls from this window only.
inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view main_window_title = "Velquor";
inline constexpr int main_window_width = 1240;
inline constexpr int main_window_height = 860;
inline constexpr int main_window_min_width = 960;
inline constexpr int main_window_min_height = 680;

}  // namespace velquor::shell
