/*
 * Turns path text into valid UTF-8 for display. POSIX text, and Windows text that is already
 * valid, go straight through make_valid_utf8. Other Windows text is scanned for three-byte
 * surrogate encodings: each run between them goes through append_valid_utf8, and each surrogate is
 * replaced by U+FFFD.
 */
#include "core/paths/path_text.hpp"

#include "core/text/utf8.hpp"

namespace velquor::paths {

namespace {

// ED A0..BF 80..BF: the WTF-8 form of a surrogate code point.
bool surrogate_at(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size()) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  return byte(pos) == 0xED && byte(pos + 1) >= 0xA0 && byte(pos + 1) <= 0xBF && byte(pos + 2) >= 0x80 &&
         byte(pos + 2) <= 0xBF;
}

}  // namespace

std::string path_text(PathStyle style, std::string_view path) {
  if (style == PathStyle::posix || text::is_valid_utf8(path)) return text::make_valid_utf8(path);
  std::string out;
  out.reserve(path.size());
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while (pos < path.size()) {
    if (surrogate_at(path, pos)) {
      text::append_valid_utf8(out, path.substr(run_start, pos - run_start));
      text::encode_scalar(out, text::replacement_character);
      // All three bytes of the surrogate give a single U+FFFD.
      pos += 3;
      run_start = pos;
    } else {
      ++pos;
    }
  }
  text::append_valid_utf8(out, path.substr(run_start));
  return out;
}

}  // namespace velquor::paths
