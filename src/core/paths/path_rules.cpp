/*
 * Reads path text into a prefix, a root flag and the byte ranges of its components, and answers
 * the public queries from that reading. parse_windows_prefix finds any Windows prefix first; parse
 * then takes an optional written root and splits the rest at separators, skipping empty components
 * and most "." ones. Results are slices or copies of the given text. join_path looks only at the
 * prefix, and split_path_list works on the raw text.
 */
#include "core/paths/path_rules.hpp"

#include <algorithm>
#include <tuple>

namespace velquor::paths {

namespace {

// The enumerator order matters: compare_paths orders paths with different prefix kinds by it
// before anything else.
enum class PrefixKind { none, disk, unc, device, verbatim, verbatim_disk, verbatim_unc };

// length is how many bytes the prefix covers; parse looks for a written root right after them.
struct Prefix {
  PrefixKind kind = PrefixKind::none;
  std::size_t length = 0;
  // What identifies the prefix in comparisons: the upper-cased drive letter, or the server and
  // share, or the verbatim or device name.
  std::string key;

  bool verbatim() const {
    return kind == PrefixKind::verbatim || kind == PrefixKind::verbatim_disk || kind == PrefixKind::verbatim_unc;
  }
  // UNC, device and verbatim prefixes stand for a root of their own.
  bool implicit_root() const { return kind != PrefixKind::none && kind != PrefixKind::disk; }
};

struct Piece {
  std::size_t begin;
  std::size_t end;
};

struct Parsed {
  Prefix prefix;
  bool has_root = false;        // a root, written or implied by the prefix
  std::size_t root_end = 0;     // end of the prefix and of a written root separator
  std::vector<Piece> pieces;    // components after the root; "." only where it is kept
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool windows_separator(char c) { return c == '\\' || c == '/'; }

// The component starting at pos, up to the next separator.
std::size_t component_end(std::string_view text, std::size_t pos, bool verbatim) {
  while (pos < text.size() && !(verbatim ? text[pos] == '\\' : windows_separator(text[pos]))) ++pos;
  return pos;
}

// Checks the verbatim forms first, then the two-separator device and UNC forms, then a drive
// letter; anything else is no prefix, with length 0.
Prefix parse_windows_prefix(std::string_view p) {
  Prefix prefix;
  if (p.size() >= 4 && p.substr(0, 4) == "\\\\?\\") {
    const std::string_view rest = p.substr(4);
    if (rest.size() >= 4 && rest.substr(0, 4) == "UNC\\") {
      const std::size_t server_end = component_end(p, 8, true);
      std::size_t share_end = server_end;
      if (server_end < p.size()) share_end = component_end(p, server_end + 1, true);
      prefix.kind = PrefixKind::verbatim_unc;
      prefix.length = share_end;
      prefix.key = std::string(p.substr(8, server_end - 8));
      prefix.key += '\\';
      if (share_end > server_end) prefix.key += p.substr(server_end + 1, share_end - server_end - 1);
    } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
      prefix.kind = PrefixKind::verbatim_disk;
      prefix.length = 6;
      prefix.key = std::string(1, ascii_upper(rest[0]));
    } else {
      prefix.kind = PrefixKind::verbatim;
      prefix.length = component_end(p, 4, true);
      prefix.key = std::string(p.substr(4, prefix.length - 4));
    }
    return prefix;
  }
  if (p.size() >= 2 && windows_separator(p[0]) && windows_separator(p[1])) {
    if (p.size() >= 4 && p[2] == '.' && windows_separator(p[3])) {
      prefix.kind = PrefixKind::device;
      prefix.length = component_end(p, 4, false);
      prefix.key = std::string(p.substr(4, prefix.length - 4));
      return prefix;
    }
    // A UNC prefix needs a non-empty server, a separator and a non-empty share: \\srv\share\x
    // gives length 11 and key srv\share, while \\srv, \\\x and \\srv\\x give no prefix.
    const std::size_t server_end = component_end(p, 2, false);
    if (server_end == 2 || server_end >= p.size()) return prefix;
    const std::size_t share_end = component_end(p, server_end + 1, false);
    if (share_end == server_end + 1) return prefix;
    prefix.kind = PrefixKind::unc;
    prefix.length = share_end;
    prefix.key = std::string(p.substr(2, server_end - 2));
    prefix.key += '\\';
    prefix.key += p.substr(server_end + 1, share_end - server_end - 1);
    return prefix;
  }
  // The key is upper-cased, so c: and C: give the same key C and compare equal.
  if (p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':') {
    prefix.kind = PrefixKind::disk;
    prefix.length = 2;
    prefix.key = std::string(1, ascii_upper(p[0]));
  }
  return prefix;
}

Parsed parse(PathStyle style, std::string_view p) {
  Parsed parsed;
  bool verbatim = false;
  if (style == PathStyle::windows) {
    parsed.prefix = parse_windows_prefix(p);
    verbatim = parsed.prefix.verbatim();
  }
  const auto separator = [&](char c) {
    if (style == PathStyle::posix) return c == '/';
    return verbatim ? c == '\\' : windows_separator(c);
  };
  std::size_t pos = parsed.prefix.length;
  // A separator right after the prefix is a written root; root_end then includes it, so
  // parent_path keeps it.
  const bool physical_root = pos < p.size() && separator(p[pos]);
  parsed.has_root = physical_root || parsed.prefix.implicit_root();
  if (physical_root) ++pos;
  parsed.root_end = pos;

  bool first = true;
  // Repeated and trailing separators make empty pieces, which are skipped, so a/b, a//b and a/b/
  // give the same pieces.
  while (pos <= p.size()) {
    std::size_t end = pos;
    while (end < p.size() && !separator(p[end])) ++end;
    const std::string_view piece = p.substr(pos, end - pos);
    if (!piece.empty()) {
      // "." is kept only at the start of a path without a written root (and always in a
      // verbatim path, whose components are taken literally).
      const bool keep = piece != "." || verbatim || (first && !physical_root);
      // For POSIX ./a/. the pieces are . and a, for /./a only a; .. is always kept.
      if (keep) parsed.pieces.push_back({pos, end});
    }
    first = false;
    if (end >= p.size()) break;
    pos = end + 1;
  }
  return parsed;
}

std::string_view piece_text(std::string_view p, const Piece& piece) { return p.substr(piece.begin, piece.end - piece.begin); }

}  // namespace

PathStyle path_style_for_os(std::string_view os) { return os == "windows" ? PathStyle::windows : PathStyle::posix; }

bool is_separator(PathStyle style, char c) { return style == PathStyle::windows ? windows_separator(c) : c == '/'; }

bool is_absolute_path(PathStyle style, std::string_view path) {
  const Parsed parsed = parse(style, path);
  if (style == PathStyle::posix) return parsed.has_root;
  // Windows needs both: \x has a root but no prefix and C:x a prefix but no root, so neither
  // counts as absolute.
  return parsed.has_root && parsed.prefix.kind != PrefixKind::none;
}

std::string join_path(PathStyle style, std::string_view base, std::string_view relative) {
  std::string out(base);
  bool need_separator = !base.empty() && !is_separator(style, base.back());
  bool verbatim = false;
  if (style == PathStyle::windows) {
    const Prefix prefix = parse_windows_prefix(base);
    verbatim = prefix.verbatim();
    if (verbatim && !base.empty() && base.back() == '/') need_separator = true;
    // A bare drive joins without a separator: C: and x give C:x, not C:\x.
    if (prefix.kind == PrefixKind::disk && prefix.length == base.size()) need_separator = false;
  }
  if (need_separator) out += style == PathStyle::windows ? '\\' : '/';
  const std::size_t start = out.size();
  out += relative;
  // Only the appended part is rewritten, since / would be a literal character under a verbatim
  // prefix.
  if (verbatim) std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '/', '\\');
  return out;
}

std::string join_path(PathStyle style, std::string_view base, std::initializer_list<std::string_view> parts) {
  std::string out(base);
  for (std::string_view part : parts) out = join_path(style, out, part);
  return out;
}

std::optional<std::string_view> parent_path(PathStyle style, std::string_view path) {
  const Parsed parsed = parse(style, path);
  if (parsed.pieces.empty()) return std::nullopt;
  // One component leaves the prefix and written root: /a gives /, a gives "", and C:\a gives C:\.
  if (parsed.pieces.size() == 1) return path.substr(0, parsed.root_end);
  // Cutting at the end of the second-to-last piece drops any separators after it: /a/b/ gives /a.
  return path.substr(0, parsed.pieces[parsed.pieces.size() - 2].end);
}

std::optional<std::string_view> file_name(PathStyle style, std::string_view path) {
  const Parsed parsed = parse(style, path);
  if (parsed.pieces.empty()) return std::nullopt;
  const std::string_view last = piece_text(path, parsed.pieces.back());
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

std::strong_ordering compare_paths(PathStyle style, std::string_view a, std::string_view b) {
  const Parsed pa = parse(style, a);
  const Parsed pb = parse(style, b);
  // Prefix kind, prefix key and root decide first, so an unrooted path sorts before the rooted one
  // with the same prefix, and C:x differs from C:\x.
  if (auto c = std::tie(pa.prefix.kind, pa.prefix.key, pa.has_root) <=> std::tie(pb.prefix.kind, pb.prefix.key, pb.has_root);
      c != 0) {
    return c;
  }
  const std::size_t n = std::min(pa.pieces.size(), pb.pieces.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = piece_text(a, pa.pieces[i]) <=> piece_text(b, pb.pieces[i]); c != 0) return c;
  }
  return pa.pieces.size() <=> pb.pieces.size();
}

bool paths_equal(PathStyle style, std::string_view a, std::string_view b) {
  // Identical text is equal without parsing; otherwise a//b/ and a/b compare equal through their
  // pieces.
  return a == b || compare_paths(style, a, b) == 0;
}

std::vector<std::string> split_path_list(PathStyle style, std::string_view list) {
  std::vector<std::string> pieces;
  if (style == PathStyle::posix) {
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = list.find(':', start);
      // Each ':' ends a piece, so "" gives one empty piece and a::b gives a, "" and b.
      pieces.emplace_back(list.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    return pieces;
  }
  // Every unquoted ';' ends a piece, so "" gives one empty piece and "a;" gives a and "".
  std::string current;
  bool in_quotes = false;
  for (char c : list) {
    // Quote characters are dropped and only toggle the state: a"b;c"d gives the single piece
    // ab;cd, and an unclosed quote runs to the end of the list.
    if (c == '"') {
      in_quotes = !in_quotes;
    } else if (c == ';' && !in_quotes) {
      pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace velquor::paths
