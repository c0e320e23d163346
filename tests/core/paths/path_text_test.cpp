#include "core/paths/path_text.hpp"

#include <gtest/gtest.h>

namespace velquor::paths {
namespace {

TEST(PathText, ReplacesInvalidSequences) {
  EXPECT_EQ(path_text(PathStyle::posix, "/home/\xE9t\xC3\xA9"), "/home/\xEF\xBF\xBDt\xC3\xA9");
  // A WTF-8 unpaired surrogate is one character on Windows, three bad bytes on POSIX.
  EXPECT_EQ(path_text(PathStyle::windows, "C:\\a\xED\xA0\x80z"), "C:\\a\xEF\xBF\xBDz");
  EXPECT_EQ(path_text(PathStyle::posix, "/a\xED\xA0\x80z"), "/a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(path_text(PathStyle::windows, "C:\\\xE6\x97\xA5"), "C:\\\xE6\x97\xA5");
}

}  // namespace
}  // namespace velquor::paths
