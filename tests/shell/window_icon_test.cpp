/*
 * Checks that draw_window_icon gives a 128 by 128 RGBA pixbuf with a transparent corner and drawn
 * pixels inside, then releases it.
 */
#include "shell/window/window_icon.hpp"

#include <gtest/gtest.h>

namespace velquor::shell {
namespace {

TEST(WindowIcon, Is128SquareRgba) {
  GdkPixbuf* icon = draw_window_icon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 128);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  EXPECT_EQ(gdk_pixbuf_get_n_channels(icon), 4);
  // 128 × 128 × 4 = 65536, so the rows carry no padding.
  EXPECT_EQ(gdk_pixbuf_get_byte_length(icon), 65536u);
  // Corners stay transparent, the middle of the square is drawn.
  const guchar* pixels = gdk_pixbuf_read_pixels(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  EXPECT_EQ(pixels[3], 0);
  // Row 64, column 8, at 4 bytes per pixel; the +3 reads that pixel's alpha byte.
  EXPECT_EQ(pixels[64 * stride + 8 * 4 + 3], 255);
  g_object_unref(icon);
}

}  // namespace
}  // namespace velquor::shell
