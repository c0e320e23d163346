/*
 * Finds a macOS application bundle and its declared version. macos_bundle_version tests each
 * bundle for its program and reads Contents/Info.plist under a size cap. It takes
 * CFBundleShortVersionString through info_plist_string, which scans the text rather than parsing
 * XML, and keeps the value only when parse_dotted_version accepts it.
 */
#include "infrastructure/discovery/macos_bundle.hpp"

#include "core/paths/path_rules.hpp"
#include "infrastructure/discovery/desktop_installs.hpp"
#include "infrastructure/discovery/dotted_version.hpp"
#include "infrastructure/discovery/file_checks.hpp"

namespace velquor::discovery {

namespace {

constexpr auto style = paths::PathStyle::posix;

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Skips white space and comments from pos.
std::size_t skip_filler(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    if (xml_space(text[pos])) {
      ++pos;
    } else if (text.substr(pos).starts_with("<!--")) {
      // An unclosed comment uses up the rest of the text, so the caller finds no <string> and
      // returns nothing.
      const std::size_t end = text.find("-->", pos + 4);
      if (end == std::string_view::npos) return text.size();
      pos = end + 3;
    } else {
      break;
    }
  }
  return pos;
}

}  // namespace

std::optional<std::string> info_plist_string(std::string_view plist, std::string_view key) {
  // Only a text property list contains "<plist"; a binary one stops here.
  if (plist.find("<plist") == std::string_view::npos) return std::nullopt;
  const std::string key_element = "<key>" + std::string(key) + "</key>";
  const std::size_t found = plist.find(key_element);
  // The first occurrence of the exact key element is used, wherever it sits in the text.
  if (found == std::string_view::npos) return std::nullopt;
  std::size_t pos = skip_filler(plist, found + key_element.size());
  constexpr std::string_view open = "<string>";
  // Only a <string> right after the key, past white space and comments, counts, so <integer> or
  // <true/> give nothing. The value comes back raw, with entities left undecoded.
  if (!plist.substr(pos).starts_with(open)) return std::nullopt;
  pos += open.size();
  const std::size_t close = plist.find("</string>", pos);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(plist.substr(pos, close - pos));
}

std::optional<ExecutableInfo> macos_bundle_version(const files::FileSystem& fs, const std::vector<std::string>& bundles,
                                                   std::string_view program) {
  for (const std::string& bundle : bundles) {
    if (!is_regular_file(fs, paths::join_path(style, bundle, {"Contents/MacOS", program}))) continue;
    std::optional<std::string> version;
    const std::string plist = paths::join_path(style, bundle, "Contents/Info.plist");
    // The same one-byte-over read: a plist larger than info_plist_limit is ignored and the bundle
    // gets no version.
    if (const auto text = files::read_at_most(fs, files::path_from_utf8(plist), info_plist_limit + 1); text && text->size() <= info_plist_limit) {
      if (const auto declared = info_plist_string(*text, "CFBundleShortVersionString")) {
        version = parse_dotted_version(*declared);
      }
    }
    // The first bundle holding the program is returned even without a readable version; later
    // bundles are not tested.
    return desktop_install(style, bundle, std::move(version));
  }
  return std::nullopt;
}

}  // namespace velquor::discovery
