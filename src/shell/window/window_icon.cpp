/*
 * Draws the window icon with cairo on an ARGB image surface and converts it to a GdkPixbuf; the
 * context and surface are freed before returning, and the pixbuf is the caller's to unref.
 */
#include "shell/window/window_icon.hpp"

#include <gdk/gdk.h>

#include <cmath>

namespace velquor::shell {

GdkPixbuf* draw_window_icon() {
  constexpr double size = window_icon_size;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window_icon_size, window_icon_size);
  cairo_t* cr = cairo_create(surface);

  // A rounded square in the page's accent blue with a white "V".
  constexpr double radius = 24;
  constexpr double pi = 3.14159265358979323846;
  cairo_new_sub_path(cr);
  // Four quarter arcs, clockwise from the top-right corner, trace the rounded square; each centre
  // sits radius in from two edges, e.g. (104, 24) for the first on the 128-pixel icon.
  cairo_arc(cr, size - radius, radius, radius, -pi / 2, 0);
  cairo_arc(cr, size - radius, size - radius, radius, 0, pi / 2);
  cairo_arc(cr, radius, size - radius, radius, pi / 2, pi);
  cairo_arc(cr, radius, radius, radius, pi, 3 * pi / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0x2b / 255.0, 0x5f / 255.0, 0xd9 / 255.0);
  cairo_fill(cr);

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 16);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 34, 34);
  cairo_line_to(cr, 64, 96);
  cairo_line_to(cr, 94, 34);
  cairo_stroke(cr);

  cairo_destroy(cr);
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, window_icon_size, window_icon_size);
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace velquor::shell
