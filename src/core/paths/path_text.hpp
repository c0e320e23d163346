#pragma once
// Paths shown as text: operating-system path text turned into valid UTF-8, each sequence that
// is not valid Unicode replaced by U+FFFD. On Windows a path is WTF-8, and an unpaired
// surrogate (three bytes there) becomes one U+FFFD, as it would from the UTF-16 form.

#include <string>
#include <string_view>

#include "core/paths/path_rules.hpp"

namespace velquor::paths {

std::string path_text(PathStyle style, std::string_view path);

}  // namespace velquor::paths
