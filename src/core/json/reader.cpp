// Strict RFC 8259 reader. One pass over the bytes with an explicit stack of open containers, so the
// C++ stack depth stays constant whatever the nesting; numbers keep their text; no locale is used.
//
// UTF-8: string contents are validated while they are read. Outside strings any byte above 0x7F is
// a syntax error anyway, so a text that reads successfully is valid UTF-8 throughout. On every
// failure the whole text is checked once more, and invalid UTF-8 anywhere wins over the first
// error met (kind invalid_utf8, offset of the first bad byte).

#include "core/json/reader.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace velquor::json {
namespace {

// Byte classes inside a string.
enum : std::uint8_t { kPlain = 0, kQuote = 1, kBackslash = 2, kControl = 3, kHigh = 4 };

constexpr auto make_string_classes() {
  struct Table {
    std::uint8_t c[256];
  } t{};
  for (int i = 0; i < 256; ++i) {
    std::uint8_t k = kPlain;
    if (i < 0x20) k = kControl;
    else if (i == '"') k = kQuote;
    else if (i == '\\') k = kBackslash;
    else if (i >= 0x80) k = kHigh;
    t.c[i] = k;
  }
  return t;
}
constexpr auto kStringClass = make_string_classes();

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence (of two to four bytes) that starts at p with a byte
// above 0x7F, or 0 when the bytes there are not well-formed UTF-8 (overlong forms, surrogates,
// code points above U+10FFFF, truncation and stray continuation bytes are all refused).
inline std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (c >= 0xC2 && c <= 0xDF) {
    return (left >= 2 && is_cont(p[1])) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && is_cont(p[2])) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && is_cont(p[2]) && is_cont(p[3])) ? 4 : 0;
  }
  return 0;
}

// Offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t first_invalid_utf8(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  const auto* p = begin;
  while (p < end) {
    // Eight ASCII bytes at a time.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = utf8_sequence(p, end);
    if (n == 0) return static_cast<std::size_t>(p - begin);
    p += n;
  }
  return std::string_view::npos;
}

inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An open array or object. For an object, key holds the name of the member whose value is read,
// key_at where that key began, and slot where the member goes: the key's place was found when the
// key was read, so the repetition is known in text order and attach needs no second search.
struct Frame {
  enum class Slot { append, before, repeated, refused };
  bool is_object;
  Array array;
  Object object;
  std::string key;
  const unsigned char* key_at = nullptr;
  Slot slot = Slot::append;
  Object::iterator place;  // before: the member to insert before; repeated: the earlier member
};

class Parser {
 public:
  Parser(std::string_view text, const ReadOptions& options)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        end_(begin_ + text.size()),
        p_(begin_),
        options_(options) {}

  tl::expected<Value, ReadError> run();

 private:
  // Records the first error; parsing stops at once after it.
  bool fail(ReadErrorKind kind, const unsigned char* at, const char* description) {
    error_.kind = kind;
    error_.offset = static_cast<std::size_t>(at - begin_);
    error_.description = description;
    return false;
  }

  void skip_ws() {
    while (p_ < end_ && is_ws(*p_)) ++p_;
  }

  bool parse_string(std::string& out);

  // A member's key, its colon and the white space before its value, for the innermost frame.
  bool parse_member_key(Frame& frame, const char* missing_key) {
    if (p_ >= end_ || *p_ != '"') return fail(ReadErrorKind::syntax, p_, missing_key);
    frame.key_at = p_;
    ++p_;
    if (!parse_string(frame.key)) return false;
    place_member(frame);
    skip_ws();
    if (p_ >= end_ || *p_ != ':') return fail(ReadErrorKind::syntax, p_, "':' expected after object key");
    ++p_;
    skip_ws();
    return true;
  }
  // Where the member being read goes. Members often come in ascending order; then it goes at the
  // end without a search. The place stays valid while the value is read: only this frame's attach
  // changes its object, and moving a map keeps iterators to its members.
  void place_member(Frame& frame) {
    if (frame.object.empty() || frame.object.rbegin()->first < frame.key) {
      frame.slot = Frame::Slot::append;
    } else {
      place_among(frame);
    }
  }
  void place_among(Frame& frame);
  bool parse_number(Value& out);
  bool parse_literal(const char* word, std::size_t length);
  bool parse_hex4(const unsigned char* at, std::uint32_t& value);
  bool attach(Value&& value);

  const unsigned char* begin_;
  const unsigned char* end_;
  const unsigned char* p_;
  const ReadOptions& options_;
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;  // number of open frames in use (stack_ keeps spare frames)
  Value root_;
  ReadError error_;
};

// A member whose key does not sort after every key so far: it goes before another, or repeats one.
void Parser::place_among(Frame& frame) {
  frame.place = frame.object.lower_bound(frame.key);
  if (frame.place->first != frame.key) {
    frame.slot = Frame::Slot::before;
    return;
  }
  if (!options_.on_duplicate) {
    frame.slot = options_.duplicates == DuplicateKeys::refuse ? Frame::Slot::refused : Frame::Slot::repeated;
    return;
  }
  // The path to this object: the frames below it, each at its current member or element.
  std::vector<PathStep> path;
  path.reserve(depth_ - 1);
  for (std::size_t i = 0; i + 1 < depth_; ++i) {
    const Frame& outer = stack_[i];
    if (outer.is_object) {
      path.emplace_back(std::string_view(outer.key));
    } else {
      path.emplace_back(outer.array.size());
    }
  }
  const bool refused = options_.on_duplicate(path, frame.key) == DuplicateKeys::refuse;
  frame.slot = refused ? Frame::Slot::refused : Frame::Slot::repeated;
}

bool Parser::parse_hex4(const unsigned char* at, std::uint32_t& value) {
  if (end_ - at < 4) return fail(ReadErrorKind::syntax, at, "incomplete \\u escape in string");
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(at[i]);
    if (h < 0) return fail(ReadErrorKind::syntax, at + i, "invalid hexadecimal digit in \\u escape");
    v = (v << 4) | static_cast<std::uint32_t>(h);
  }
  value = v;
  return true;
}

// p_ is just past the opening quote; on success it is just past the closing quote.
bool Parser::parse_string(std::string& out) {
  out.clear();
  const unsigned char* p = p_;
  const unsigned char* run = p;  // start of the bytes not yet copied to out
  for (;;) {
    // Skip plain ASCII quickly, eight bytes at a time where no byte needs a look.
    while (end_ - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // A byte needs a look when it is >= 0x80, < 0x20, '"' or '\\'.
      const std::uint64_t high = w & 0x8080808080808080ull;
      const std::uint64_t ctrl = (w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull;
      const std::uint64_t xq = w ^ 0x2222222222222222ull;
      const std::uint64_t quote = (xq - 0x0101010101010101ull) & ~xq & 0x8080808080808080ull;
      const std::uint64_t xb = w ^ 0x5C5C5C5C5C5C5C5Cull;
      const std::uint64_t bslash = (xb - 0x0101010101010101ull) & ~xb & 0x8080808080808080ull;
      const std::uint64_t mask = high | ctrl | quote | bslash;
      if (mask) {
        // The lowest flagged byte is exact (false positives only occur above a true one).
        if constexpr (std::endian::native == std::endian::little) p += std::countr_zero(mask) >> 3;
        break;
      }
      p += 8;
    }
    if (p >= end_) return fail(ReadErrorKind::syntax, end_, "unterminated string");
    const unsigned char c = *p;
    switch (kStringClass.c[c]) {
      case kPlain:
        ++p;
        break;
      case kQuote:
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        p_ = p + 1;
        return true;
      case kHigh: {
        const std::size_t n = utf8_sequence(p, end_);
        if (n == 0) return fail(ReadErrorKind::invalid_utf8, p, "invalid UTF-8 in string");
        p += n;
        break;
      }
      case kControl:
        return fail(ReadErrorKind::syntax, p, "unescaped control character in string");
      case kBackslash: {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (end_ - p < 2) return fail(ReadErrorKind::syntax, end_, "unterminated string");
        const unsigned char e = p[1];
        switch (e) {
          case '"': out.push_back('"'); p += 2; break;
          case '\\': out.push_back('\\'); p += 2; break;
          case '/': out.push_back('/'); p += 2; break;
          case 'b': out.push_back('\b'); p += 2; break;
          case 'f': out.push_back('\f'); p += 2; break;
          case 'n': out.push_back('\n'); p += 2; break;
          case 'r': out.push_back('\r'); p += 2; break;
          case 't': out.push_back('\t'); p += 2; break;
          case 'u': {
            std::uint32_t cp;
            if (!parse_hex4(p + 2, cp)) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              // A high surrogate must be followed at once by an escaped low surrogate.
              std::uint32_t low = 0;
              if (end_ - p < 12 || p[6] != '\\' || p[7] != 'u') {
                return fail(ReadErrorKind::syntax, p, "lone leading surrogate in \\u escape");
              }
              if (!parse_hex4(p + 8, low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) {
                return fail(ReadErrorKind::syntax, p, "lone leading surrogate in \\u escape");
              }
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              p += 12;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              return fail(ReadErrorKind::syntax, p, "lone trailing surrogate in \\u escape");
            } else {
              p += 6;
            }
            append_utf8(out, cp);
            break;
          }
          default:
            if (e >= 0x80 && utf8_sequence(p + 1, end_) == 0) {
              return fail(ReadErrorKind::invalid_utf8, p + 1, "invalid UTF-8 in string");
            }
            return fail(ReadErrorKind::syntax, p + 1, "invalid escape in string");
        }
        run = p;
        break;
      }
    }
  }
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, kept as its text.
bool Parser::parse_number(Value& out) {
  const unsigned char* start = p_;
  const unsigned char* p = p_;
  if (*p == '-') ++p;
  if (p >= end_ || !is_digit(*p)) return fail(ReadErrorKind::syntax, p, "invalid number");
  if (*p == '0') {
    ++p;
  } else {
    while (p < end_ && is_digit(*p)) ++p;
  }
  if (p < end_ && *p == '.') {
    ++p;
    if (p >= end_ || !is_digit(*p)) return fail(ReadErrorKind::syntax, p, "invalid number: digit expected after '.'");
    while (p < end_ && is_digit(*p)) ++p;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (p >= end_ || !is_digit(*p)) return fail(ReadErrorKind::syntax, p, "invalid number: digit expected in exponent");
    while (p < end_ && is_digit(*p)) ++p;
  }
  out = Value(Number{std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start))});
  p_ = p;
  return true;
}

bool Parser::parse_literal(const char* word, std::size_t length) {
  if (static_cast<std::size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0) {
    // Point at the first byte that differs.
    const unsigned char* p = p_;
    std::size_t i = 0;
    while (p < end_ && i < length && *p == static_cast<unsigned char>(word[i])) ++p, ++i;
    return fail(ReadErrorKind::syntax, p, "invalid literal");
  }
  p_ += length;
  return true;
}

// Adds a finished value to the innermost open container, or makes it the root.
bool Parser::attach(Value&& value) {
  if (depth_ == 0) {
    root_ = std::move(value);
    return true;
  }
  Frame& top = stack_[depth_ - 1];
  if (!top.is_object) {
    top.array.push_back(std::move(value));
    return true;
  }
  Object& object = top.object;
  switch (top.slot) {
    case Frame::Slot::append:
      object.emplace_hint(object.end(), std::move(top.key), std::move(value));
      return true;
    case Frame::Slot::before:
      object.emplace_hint(top.place, std::move(top.key), std::move(value));
      return true;
    case Frame::Slot::repeated:
      top.place->second = std::move(value);
      return true;
    case Frame::Slot::refused:
      return fail(ReadErrorKind::duplicate_key, top.key_at, "duplicate object key");
  }
  return true;
}

tl::expected<Value, ReadError> Parser::run() {
  if (begin_ == end_) {
    fail(ReadErrorKind::empty, begin_, "empty text");
    return tl::unexpected(std::move(error_));
  }
  if (end_ - begin_ >= 3 && begin_[0] == 0xEF && begin_[1] == 0xBB && begin_[2] == 0xBF) {
    fail(ReadErrorKind::byte_order_mark, begin_, "byte-order mark before the value");
    return tl::unexpected(std::move(error_));
  }

  bool ok = true;
  std::string scratch;

  // State machine: expect a value, then after each value decide what may follow.
  skip_ws();
  if (p_ == end_) {
    ok = fail(ReadErrorKind::empty, p_, "no value in text");
    goto done;
  }

  for (;;) {
    // ---- A value is expected at p_ (white space already skipped).
    {
      if (p_ >= end_) {
        ok = fail(ReadErrorKind::syntax, p_, "value expected");
        goto done;
      }
      const unsigned char c = *p_;
      Value value;
      switch (c) {
        case '{':
        case '[': {
          if (depth_ >= options_.max_depth) {
            ok = fail(ReadErrorKind::too_deep, p_, "nesting too deep");
            goto done;
          }
          if (depth_ == stack_.size()) stack_.emplace_back();
          Frame& frame = stack_[depth_++];
          frame.is_object = (c == '{');
          ++p_;
          skip_ws();
          if (c == '[') {
            if (p_ < end_ && *p_ == ']') {
              ++p_;
              --depth_;
              value = Value(Array{});
              break;
            }
            continue;  // read the first element
          }
          if (p_ < end_ && *p_ == '}') {
            ++p_;
            --depth_;
            value = Value(Object{});
            break;
          }
          // First member: key expected.
          if (!parse_member_key(frame, "object key or '}' expected")) {
            ok = false;
            goto done;
          }
          continue;  // read the member's value
        }
        case '"':
          ++p_;
          if (!parse_string(scratch)) {
            ok = false;
            goto done;
          }
          value = Value(std::move(scratch));
          scratch = std::string();
          break;
        case 't':
          if (!parse_literal("true", 4)) { ok = false; goto done; }
          value = Value(true);
          break;
        case 'f':
          if (!parse_literal("false", 5)) { ok = false; goto done; }
          value = Value(false);
          break;
        case 'n':
          if (!parse_literal("null", 4)) { ok = false; goto done; }
          break;
        default:
          if (c == '-' || is_digit(c)) {
            if (!parse_number(value)) { ok = false; goto done; }
            break;
          }
          ok = fail(ReadErrorKind::syntax, p_, "value expected");
          goto done;
      }

      // ---- A complete value; hand it upwards and close containers as they end.
      for (;;) {
        if (!attach(std::move(value))) {
          ok = false;
          goto done;
        }
        if (depth_ == 0) {
          skip_ws();
          if (p_ != end_) ok = fail(ReadErrorKind::trailing_characters, p_, "trailing characters after the value");
          goto done;
        }
        skip_ws();
        Frame& top = stack_[depth_ - 1];
        if (p_ >= end_) {
          ok = fail(ReadErrorKind::syntax, p_, top.is_object ? "',' or '}' expected" : "',' or ']' expected");
          goto done;
        }
        const unsigned char d = *p_;
        if (d == ',') {
          ++p_;
          skip_ws();
          if (!top.is_object) break;  // next element
          if (!parse_member_key(top, "object key expected")) {
            ok = false;
            goto done;
          }
          break;  // the member's value
        }
        if (top.is_object ? d == '}' : d == ']') {
          ++p_;
          --depth_;
          if (top.is_object) {
            value = Value(std::move(top.object));
            top.object = Object();
          } else {
            value = Value(std::move(top.array));
            top.array = Array();
          }
          continue;  // attach the closed container to its parent
        }
        ok = fail(ReadErrorKind::syntax, p_, top.is_object ? "',' or '}' expected" : "',' or ']' expected");
        goto done;
      }
    }
  }

done:
  if (!ok) {
    const std::size_t bad = first_invalid_utf8(std::string_view(reinterpret_cast<const char*>(begin_),
                                                                static_cast<std::size_t>(end_ - begin_)));
    if (bad != std::string_view::npos) {
      error_.kind = ReadErrorKind::invalid_utf8;
      error_.offset = bad;
      error_.description = "invalid UTF-8";
    }
    return tl::unexpected(std::move(error_));
  }
  return std::move(root_);
}

}  // namespace

tl::expected<Value, ReadError> read(std::string_view text, const ReadOptions& options) {
  Parser parser(text, options);
  return parser.run();
}

}  // namespace velquor::json
