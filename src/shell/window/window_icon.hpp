#pragma once
// The application's window icon, drawn at start (128 by 128 RGBA) until the product's own logo
// is part of the build.

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velquor::shell {

inline constexpr int window_icon_size = 128;

// A new reference; the caller unrefs it.
GdkPixbuf* draw_window_icon();

}  // namespace velquor::shell
