/*
 * Parses an absolute URL with a state machine over decoded code points. preprocess() trims the
 * text and drops tabs and line breaks, then Parser::run feeds one code point at a time to step(),
 * which switches on state_ and fills url_ field by field. States pass text along in buffer_
 * (scheme, authority, host, port and query) and segment_ (the current path segment). They also
 * move pointer_ back to reprocess a code point, or forward to consume the next one. Host text goes
 * through set_host() to parse_host, and every other component is percent-encoded as it is
 * appended.
 */
#include "core/url/url.hpp"

#include <array>

#include "core/text/utf8.hpp"
#include "core/url/host.hpp"
#include "core/url/percent_encoding.hpp"

namespace velquor::url {
namespace {

// End-of-input sentinel; it lies above U+10FFFF, so it matches no real code point.
constexpr char32_t eof_code_point = 0xFFFFFFFF;

struct SpecialScheme {
  std::string_view name;
  int default_port;  // -1 for file
};
constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

// Non-special schemes also get -1, and a parsed port is never negative, so such a port is never
// dropped as a default.
int default_port(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (s.name == scheme) return s.default_port;
  }
  return -1;
}

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

std::string to_utf8(std::u32string_view code_points) { return text::encode_scalars(code_points); }

// With normalized set, only "X:" counts; without it, "X|" counts too. There are two overloads
// because buffer_ holds UTF-32 and segments hold UTF-8.
bool is_windows_drive_letter(std::u32string_view s, bool normalized) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool is_windows_drive_letter(std::string_view s, bool normalized) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<char>(ascii_lower(static_cast<unsigned char>(text[i]))) != lower[i]) return false;
  }
  return true;
}

// Segments are compared after encoding, and '%' is not in the path set, so "%2e" and "%2E" stay
// literal and are treated as dots here.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) return;
  if (!url.path.empty()) url.path.pop_back();
}

// C0 controls and spaces leave both ends; tabs and line breaks leave everywhere.
std::u32string preprocess(std::string_view input) {
  std::u32string code_points = text::decode_scalars(input);
  std::size_t begin = 0;
  std::size_t end = code_points.size();
  while (begin < end && code_points[begin] <= 0x20) ++begin;
  while (end > begin && code_points[end - 1] <= 0x20) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = code_points[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

class Parser {
 public:
  explicit Parser(std::u32string input) : input_(std::move(input)) {}

  std::optional<Url> run() {
    // A state that backs up at the end reprocesses the end in the next state.
    for (pointer_ = 0;; ++pointer_) {
      const char32_t c = pointer_ < size() ? input_[static_cast<std::size_t>(pointer_)] : eof_code_point;
      if (!step(c)) return std::nullopt;
      // States that consume the next code point advance pointer_ themselves, so the check after
      // step() also catches moving past the end.
      if (pointer_ >= size()) break;
    }
    return std::move(url_);
  }

 private:
  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
  char32_t next_code_point() const {
    return pointer_ + 1 < size() ? input_[static_cast<std::size_t>(pointer_ + 1)] : eof_code_point;
  }
  void back_up() { --pointer_; }

  bool special() const { return url_.special(); }
  bool is_end_of_authority(char32_t c) const {
    return c == eof_code_point || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  bool step(char32_t c) {
    switch (state_) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer_ += ascii_lower(c);
          state_ = State::scheme;
          return true;
        }
        return false;  // a relative reference: no base to resolve it against

      case State::scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += ascii_lower(c);
          return true;
        }
        // A scheme not ended by ':' fails, because without a base the input cannot be read as a
        // relative reference.
        if (c != ':') return false;
        url_.scheme = to_utf8(buffer_);
        buffer_.clear();
        if (url_.scheme == "file") {
          state_ = State::file;
        } else if (special()) {
          state_ = State::special_authority_slashes;
        } else if (next_code_point() == '/') {
          state_ = State::path_or_authority;
          ++pointer_;
        } else {
          // Any other non-special scheme gets an opaque path kept in one element; "mailto:x" gives
          // path ["x"].
          url_.opaque_path = true;
          url_.path.assign(1, std::string());
          state_ = State::opaque_path;
        }
        return true;

      case State::special_authority_slashes:
        if (c == '/' && next_code_point() == '/') {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = State::special_authority_ignore_slashes;
          back_up();
        }
        return true;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          back_up();
        }
        return true;

      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          back_up();
        }
        return true;

      case State::authority:
        if (c == '@') {
          // A second '@' shows that the previous one belonged to the credentials, so it comes back
          // as "%40" before the text between the two: "a@b@h" gives the username "a%40b".
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (const char32_t code_point : buffer_) {
            // Only the first ':' separates username from password; later ones are encoded into the
            // password as "%3A".
            if (code_point == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_percent_encoded(password_token_seen_ ? url_.password : url_.username, code_point,
                                   EncodeSet::userinfo);
          }
          buffer_.clear();
          return true;
        }
        if (is_end_of_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          // Rewinds to the first buffered code point so the host state reads the text again; the
          // +1 makes up for the loop's coming increment.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::host;
          return true;
        }
        buffer_ += c;
        return true;

      case State::host:
        // A ':' inside "[...]" is part of an IPv6 address, not the start of a port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return false;
          if (!set_host()) return false;
          state_ = State::port;
          return true;
        }
        if (is_end_of_authority(c)) {
          back_up();
          if (special() && buffer_.empty()) return false;
          if (!set_host()) return false;
          state_ = State::path_start;
          return true;
        }
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += c;
        return true;

      case State::port:
        if (is_ascii_digit(c)) {
          buffer_ += c;
          return true;
        }
        if (!is_end_of_authority(c)) return false;
        if (!buffer_.empty()) {
          // The check after each digit stops the value before it can grow past 65535*10+9, so it
          // never overflows.
          std::uint32_t port = 0;
          for (const char32_t digit : buffer_) {
            port = port * 10 + (digit - '0');
            if (port > 65535) return false;
          }
          if (static_cast<int>(port) == default_port(url_.scheme)) {
            url_.port.reset();
          } else {
            url_.port = static_cast<std::uint16_t>(port);
          }
          buffer_.clear();
        }
        state_ = State::path_start;
        back_up();
        return true;

      case State::file:
        // File URLs always carry a host, which stays empty unless file_host sets one.
        url_.host = std::string();
        if (c == '/' || c == '\\') {
          state_ = State::file_slash;
        } else {
          state_ = State::path;
          back_up();
        }
        return true;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          state_ = State::path;
          back_up();
        }
        return true;

      case State::file_host:
        if (c == eof_code_point || c == '/' || c == '\\' || c == '?' || c == '#') {
          back_up();
          if (is_windows_drive_letter(buffer_, false)) {
            // The drive letter is the path's first segment, not a host.
            segment_ = to_utf8(buffer_);
            buffer_.clear();
            state_ = State::path;
          } else if (buffer_.empty()) {
            url_.host = std::string();
            state_ = State::path_start;
          } else {
            if (!set_host()) return false;
            // A "localhost" host is stored as the empty host.
            if (url_.host == "localhost") url_.host = std::string();
            state_ = State::path_start;
          }
          return true;
        }
        buffer_ += c;
        return true;

      case State::path_start:
        if (special()) {
          state_ = State::path;
          // A leading slash or backslash is consumed, and any other code point is reprocessed in
          // the path state.
          if (c != '/' && c != '\\') back_up();
        } else if (c == '?') {
          url_.query = std::string();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::fragment;
        } else if (c != eof_code_point) {
          state_ = State::path;
          if (c != '/') back_up();
        }
        return true;

      case State::path:
        if (c == eof_code_point || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot(segment_)) {
            shorten_path(url_);
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot(segment_) && !slash) {
            url_.path.emplace_back();
          } else if (!is_single_dot(segment_)) {
            // Only the first segment of a file path is normalized, from "C|" to "C:".
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(segment_, false)) {
              segment_[1] = ':';
            }
            url_.path.push_back(std::move(segment_));
          }
          segment_.clear();
          if (c == '?') {
            url_.query = std::string();
            state_ = State::query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::fragment;
          }
          return true;
        }
        append_percent_encoded(segment_, c, EncodeSet::path);
        return true;

      case State::opaque_path:
        if (c == '?') {
          url_.query = std::string();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::fragment;
        } else if (c != eof_code_point) {
          // An opaque path encodes only controls and non-ASCII, so a space passes through
          // unchanged.
          append_percent_encoded(url_.path[0], c, EncodeSet::c0_control);
        }
        return true;

      case State::query:
        // Query text is buffered and encoded in one pass at its end; special schemes also encode
        // the apostrophe.
        if (c == eof_code_point || c == '#') {
          for (const char32_t code_point : buffer_) {
            append_percent_encoded(*url_.query, code_point, special() ? EncodeSet::special_query : EncodeSet::query);
          }
          buffer_.clear();
          if (c == '#') {
            url_.fragment = std::string();
            state_ = State::fragment;
          }
          return true;
        }
        buffer_ += c;
        return true;

      case State::fragment:
        if (c != eof_code_point) append_percent_encoded(*url_.fragment, c, EncodeSet::fragment);
        return true;
    }
    return false;
  }

  bool set_host() {
    // Non-special schemes parse their host as opaque.
    auto host = parse_host(to_utf8(buffer_), !special());
    if (!host) return false;
    url_.host = std::move(*host);
    buffer_.clear();
    return true;
  }

  std::u32string input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::scheme_start;
  std::u32string buffer_;
  std::string segment_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  Url url_;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (s.name == scheme) return true;
  }
  return false;
}

bool Url::special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // Credentials are written only when one of them is non-empty, and the ':' only when the
    // password is.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  if (opaque_path) {
    out += path.empty() ? std::string() : path[0];
  } else {
    // With no host, a path starting with an empty segment would serialize as "//..." and be read
    // back as an authority; path ["", "x"] gives "foo:/.//x" instead.
    if (!host && path.size() > 1 && path[0].empty()) out += "/.";
    for (const auto& segment : path) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parse_absolute(std::string_view input) {
  // Invalid UTF-8 is refused before any decoding.
  if (!text::is_valid_utf8(input)) return std::nullopt;
  return Parser(preprocess(input)).run();
}

}  // namespace velquor::url
