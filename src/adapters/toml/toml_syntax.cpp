/*
 * Scans TOML text without building values: it splits a document into statements that keep their
 * exact bytes and offsets, and an inline table into entries that keep the white space around each
 * key and value. A Scanner holds a view of the text and a position, and each scanning method moves
 * that position only over what it accepts. Callers rebuild a Scanner at a chosen offset when they
 * need to look past a byte or restart. split walks the lines in order and tracks how many tables
 * the current header opens, so every key and value is checked against max_value_depth. The render
 * functions write keys, basic strings and inline tables back to text, and render_inline_into gives
 * back the bytes a table was parsed from.
 */
#include "adapters/toml/toml_syntax.hpp"

#include "core/text/escape.hpp"
#include "core/text/utf8.hpp"

namespace velquor::adapters::toml_edit {
namespace {

bool is_bare_key_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Adds '+', '.' and ':' to the bare key bytes, as numbers, signed values and times use them. A
// bare value is taken as one run of these bytes, with no check that the run is a valid number,
// boolean or date.
bool is_bare_value_byte(char c) {
  return is_bare_key_byte(c) || c == '+' || c == '.' || c == ':';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is not a hex digit, and escape takes it as a refusal.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a key of this many segments, at this depth, stays within the nesting limit.
bool within_nesting(int depth, const KeyPath& key) {
  // With max_value_depth 200, a three-segment key at depth 198 gives 201 and is refused. The size
  // test comes first so that the int cast below only sees sizes of at most 200.
  return key.size() <= static_cast<std::size_t>(max_value_depth) &&
         depth + static_cast<int>(key.size()) <= max_value_depth;
}

// A cursor over a borrowed view, so the text must outlive the Scanner. Each scanning method
// returns false at the first byte that does not fit and leaves pos_ where it stopped. Every caller
// then gives up on the whole text rather than resuming.
class Scanner {
 public:
  explicit Scanner(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  // Reading past the end gives '\0', so a lookahead of several bytes needs no bounds test of its
  // own.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool starts(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }

  // A lone '\r' is not a line break, so finish_line and skip_array_space refuse it.
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

  bool take_newline() {
    if (peek() == '\n') {
      ++pos_;
      return true;
    }
    if (peek() == '\r' && peek(1) == '\n') {
      pos_ += 2;
      return true;
    }
    return false;
  }

  void skip_comment() {
    if (peek() != '#') return;
    while (!at_end() && !at_newline()) ++pos_;
  }

  // Blanks, an optional comment, then a line break or the end.
  bool finish_line() {
    skip_blanks();
    skip_comment();
    // Anything on the line after a statement other than a comment fails here: for "a = 1 b", the
    // scan stops at 'b', which is neither the end nor a line break.
    return at_end() || take_newline();
  }

  // Blanks, comments and line breaks, as arrays allow between their elements.
  bool skip_array_space() {
    while (true) {
      skip_blanks();
      if (peek() == '#') {
        skip_comment();
        continue;
      }
      if (at_newline()) {
        take_newline();
        continue;
      }
      // A '\r' without a following '\n' cannot be skipped, so it is refused rather than read as
      // the start of a value.
      if (peek() == '\r') return false;
      return true;
    }
  }

  // out: where the unescaped segment goes; none when only its shape matters.
  bool simple_key(std::string* out) {
    char c = peek();
    if (c == '"') {
      // A triple quote opens a multi-line string, which TOML does not allow as a key.
      if (starts("\"\"\"")) return false;
      return basic_string(out);
    }
    if (c == '\'') {
      if (starts("'''")) return false;
      return literal_string(out);
    }
    std::size_t start = pos_;
    while (!at_end() && is_bare_key_byte(peek())) ++pos_;
    // An empty run, as at '=' or '.', is no key.
    if (pos_ == start) return false;
    if (out) out->assign(text_.substr(start, pos_ - start));
    return true;
  }

  // keep false: the segments stay empty (only their number counts), which spares the copies.
  bool key(KeyPath& out, bool keep = true) {
    out.clear();
    while (true) {
      std::string segment;
      // With keep false, simple_key gets nullptr and copies nothing, but an empty segment is still
      // pushed so that out.size() counts the segments.
      if (!simple_key(keep ? &segment : nullptr)) return false;
      out.push_back(std::move(segment));
      // The position is restored when no dot follows, so blanks after the last segment stay unread
      // and fall outside the key's span, which is what key_text records for inline entries.
      std::size_t save = pos_;
      skip_blanks();
      if (peek() != '.') {
        pos_ = save;
        return true;
      }
      ++pos_;
      skip_blanks();
    }
  }

  // A line break inside a one-line string leaves it unclosed. Runs of plain bytes go in whole.
  bool basic_string(std::string* out) {
    ++pos_;  // opening quote
    while (true) {
      // take_run stops at a quote, a backslash, a line break or the end. A line break then fails
      // the test below, because it is neither a closing quote nor a backslash.
      take_run(out, '"', '\\');
      if (at_end()) return false;
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\' || !escape(out)) return false;
    }
  }

  // A literal string has no escapes, so the run stops only at the closing quote or a line break.
  // The same stop byte is passed twice because take_run takes two.
  bool literal_string(std::string* out) {
    ++pos_;
    take_run(out, '\'', '\'');
    if (at_end() || peek() != '\'') return false;
    ++pos_;
    return true;
  }

  // Only checks that a closing delimiter exists: the content is not unescaped and its escapes are
  // not checked. Line breaks are allowed inside.
  bool multiline_string(char quote) {
    const std::string delimiter(3, quote);
    pos_ += 3;
    while (!at_end()) {
      // In a basic string a backslash skips the next byte, so an escaped quote cannot close the
      // string.
      if (quote == '"' && peek() == '\\') {
        pos_ += 2;
        continue;
      }
      // For """a""""" the first triple quote after 'a' matches, and the two extra quotes are taken
      // as well. The content is then a"" and the scan ends after the last quote.
      if (starts(delimiter)) {
        pos_ += 3;
        // Up to two quotes right before the closing delimiter belong to the content.
        for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;
        return pos_ <= text_.size();
      }
      ++pos_;
    }
    return false;
  }

  // depth counts the tables and arrays around this value; array and inline_table add one for
  // themselves before scanning their contents. Anything that does not start with a quote, bracket
  // or brace is scanned as a bare value.
  bool value(int depth) {
    if (depth > max_value_depth) return false;
    char c = peek();
    if (c == '"') return starts("\"\"\"") ? multiline_string('"') : basic_string(nullptr);
    if (c == '\'') return starts("'''") ? multiline_string('\'') : literal_string(nullptr);
    if (c == '[') return array(depth + 1);
    if (c == '{') return inline_table(depth + 1);
    return bare_value();
  }

 private:
  // Up to the next stop byte, line break or the end; into out when given.
  void take_run(std::string* out, char stop, char other_stop) {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == stop || c == other_stop || c == '\n' || c == '\r') break;
      ++pos_;
    }
    if (out) out->append(text_.substr(start, pos_ - start));
  }

  // Called on the backslash. It takes the backslash and the escape letter, then appends the
  // decoded byte or scalar when out is given. At the end of the text peek gives '\0', which falls
  // to default and fails.
  bool escape(std::string* out) {
    ++pos_;  // backslash
    char c = peek();
    ++pos_;
    switch (c) {
      case 'b': if (out) *out += '\b'; return true;
      case 't': if (out) *out += '\t'; return true;
      case 'n': if (out) *out += '\n'; return true;
      case 'f': if (out) *out += '\f'; return true;
      case 'r': if (out) *out += '\r'; return true;
      case '"': if (out) *out += '"'; return true;
      case '\\': if (out) *out += '\\'; return true;
      case 'u':
      case 'U': {
        int digits = c == 'u' ? 4 : 8;
        char32_t scalar = 0;
        for (int i = 0; i < digits; ++i) {
          int h = hex_value(peek());
          if (h < 0) return false;
          scalar = scalar * 16 + static_cast<char32_t>(h);
          ++pos_;
        }
        // A value that is_scalar_value rejects fails the escape instead of being encoded.
        if (!text::is_scalar_value(scalar)) return false;
        if (out) text::encode_scalar(*out, scalar);
        return true;
      }
      default:
        return false;
    }
  }

  // Elements may be separated by blanks, comments and line breaks. A comma after the last element
  // is accepted, because after ',' the loop accepts ']' at once. "[,]" fails, because ',' starts
  // no value.
  bool array(int depth) {
    ++pos_;  // '['
    while (true) {
      if (!skip_array_space()) return false;
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      // Reaching the end here means the array was never closed.
      if (at_end() || !value(depth)) return false;
      if (!skip_array_space()) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ']') return false;
      ++pos_;
      return true;
    }
  }

  // Unlike an array, only spaces and tabs may separate the parts, so a line break inside the
  // braces refuses the text. A trailing comma is refused too, because after ',' a key must follow
  // and '}' is not one.
  bool inline_table(int depth) {
    ++pos_;  // '{'
    skip_blanks();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_blanks();
      KeyPath ignored;
      if (!key(ignored, false) || !within_nesting(depth, ignored)) return false;
      skip_blanks();
      if (peek() != '=') return false;
      ++pos_;
      skip_blanks();
      // Each segment of a dotted key past the first is one more table.
      if (!value(depth + static_cast<int>(ignored.size()) - 1)) return false;
      skip_blanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != '}') return false;
      ++pos_;
      return true;
    }
  }

  // Numbers, booleans, inf/nan and dates; a date and a time may be joined by one space.
  bool bare_value() {
    std::size_t start = pos_;
    while (!at_end() && is_bare_value_byte(peek())) ++pos_;
    if (pos_ == start) return false;
    std::string_view token = text_.substr(start, pos_ - start);
    // Joins the next run only after a ten-byte token with a digit first and hyphens at offsets 4
    // and 7, followed by a space, two digits and a colon. A date followed by a space and anything
    // else ends at the date.
    if (token.size() == 10 && is_digit(token[0]) && token[4] == '-' && token[7] == '-' && peek() == ' ' &&
        is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') {
      ++pos_;
      while (!at_end() && is_bare_value_byte(peek())) ++pos_;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_;
};

bool is_bare_key(std::string_view segment) {
  // The empty segment is not bare, so render_key writes it through render_basic_string.
  if (segment.empty()) return false;
  for (char c : segment) {
    if (!is_bare_key_byte(c)) return false;
  }
  return true;
}

// Parses the inline table starting at pos and, on success only, moves pos past its closing brace;
// on failure pos is left as it was. A nested inline table recurses with depth + 1 and is kept as
// the entry's table, while any other value stays as raw text checked by Scanner::value. Each
// entry's lead, key_text, middle, value and trail cover its bytes exactly, so render_inline_into
// can rebuild the text.
std::optional<InlineTable> parse_inline_at(std::string_view text, std::size_t& pos, int depth) {
  if (depth > max_value_depth || pos >= text.size() || text[pos] != '{') return std::nullopt;
  Scanner scan(text, pos + 1);
  InlineTable table;
  std::size_t mark = scan.pos();
  scan.skip_blanks();
  if (scan.peek() == '}') {
    table.inner.assign(text.substr(mark, scan.pos() - mark));
    pos = scan.pos() + 1;
    return table;
  }
  // Not empty, so the scan restarts at mark and the blanks after '{' become the first entry's
  // lead.
  scan = Scanner(text, mark);
  while (true) {
    InlineEntry entry;
    mark = scan.pos();
    scan.skip_blanks();
    entry.lead.assign(text.substr(mark, scan.pos() - mark));
    mark = scan.pos();
    if (!scan.key(entry.key)) return std::nullopt;
    entry.key_text.assign(text.substr(mark, scan.pos() - mark));
    mark = scan.pos();
    scan.skip_blanks();
    if (scan.peek() != '=') return std::nullopt;
    // A fresh Scanner one byte past '=' takes the blanks after it, so middle runs from the end of
    // the key through those blanks.
    Scanner after_equals(text, scan.pos() + 1);
    after_equals.skip_blanks();
    scan = after_equals;
    entry.middle.assign(text.substr(mark, scan.pos() - mark));
    mark = scan.pos();
    if (scan.peek() == '{') {
      std::size_t inner_pos = scan.pos();
      auto inner = parse_inline_at(text, inner_pos, depth + 1);
      if (!inner) return std::nullopt;
      entry.table = std::make_unique<InlineTable>(std::move(*inner));
      scan = Scanner(text, inner_pos);
    } else {
      if (!scan.value(depth)) return std::nullopt;
      entry.value_text.assign(text.substr(mark, scan.pos() - mark));
    }
    mark = scan.pos();
    scan.skip_blanks();
    entry.trail.assign(text.substr(mark, scan.pos() - mark));
    table.entries.push_back(std::move(entry));
    if (scan.peek() == ',') {
      // The comma is consumed here and is not stored in any entry; the next entry's lead starts
      // right after it.
      scan = Scanner(text, scan.pos() + 1);
      continue;
    }
    if (scan.peek() != '}') return std::nullopt;
    pos = scan.pos() + 1;
    return table;
  }
}

// inner matters only for an empty table. Entries are joined by bare commas, because the white
// space around each comma sits in one entry's trail and the next entry's lead.
void render_inline_into(std::string& out, const InlineTable& table) {
  out += '{';
  if (table.entries.empty()) out += table.inner;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const InlineEntry& entry = table.entries[i];
    if (i > 0) out += ',';
    out += entry.lead;
    out += entry.key_text;
    out += entry.middle;
    if (entry.table) {
      render_inline_into(out, *entry.table);
    } else {
      out += entry.value_text;
    }
    out += entry.trail;
  }
  out += '}';
}

}  // namespace

namespace {

// One pass over the statements; keeps them only when out is given.
bool split(std::string_view text, std::vector<Statement>* out) {
  Scanner scan(text);
  int table_depth = 0;  // tables above the keys of the current section
  Statement statement;
  const bool keep = out != nullptr;
  KeyPath unkept;  // the keys' shapes when nothing is kept, one vector for all of them
  while (!scan.at_end()) {
    const std::size_t start = scan.pos();
    statement = Statement();
    // key refers to the statement's own key when kept, or to unkept otherwise, so the same code
    // fills either one.
    KeyPath& key = keep ? statement.key : unkept;
    scan.skip_blanks();
    // key_begin is taken after the leading blanks, so indentation() returns them. For trivia it is
    // simply where the blanks end.
    statement.key_begin = scan.pos() - start;
    const char c = scan.peek();
    // Blank lines, comment lines and trailing blanks at the end of the text all become trivia.
    if (scan.at_end() || scan.at_newline() || c == '#') {
      if (!scan.finish_line()) return false;
    } else if (c == '[') {
      // The header's brackets are scanned by a separate Scanner so blanks may sit inside them. For
      // example, "[[ a.b ]]" gives the key a, b and a table_depth of 3.
      const bool array = scan.peek(1) == '[';
      Scanner inner(text, scan.pos() + (array ? 2 : 1));
      inner.skip_blanks();
      if (!inner.key(key, keep)) return false;
      // An element of an array of tables sits one level below the array.
      if (!within_nesting(array ? 1 : 0, key)) return false;
      table_depth = static_cast<int>(key.size()) + (array ? 1 : 0);
      inner.skip_blanks();
      // An array header must close with "]]" written together, because starts compares both
      // brackets at once.
      if (array ? !inner.starts("]]") : inner.peek() != ']') return false;
      scan = Scanner(text, inner.pos() + (array ? 2 : 1));
      if (!scan.finish_line()) return false;
      statement.kind = array ? StatementKind::array_header : StatementKind::table_header;
    } else {
      if (!scan.key(key, keep) || !within_nesting(table_depth, key)) return false;
      scan.skip_blanks();
      if (scan.peek() != '=') return false;
      scan = Scanner(text, scan.pos() + 1);
      scan.skip_blanks();
      statement.value_begin = scan.pos() - start;
      // A dotted key a.b.c under [x] puts its value at depth 1 + 3 - 1 = 3, inside x, a and b.
      // value() then counts any arrays and braces from there.
      const int depth = table_depth + static_cast<int>(key.size()) - 1;
      if (scan.at_end() || !scan.value(depth)) return false;
      // The offsets are relative to the statement start. For "  a = 1 # c\n", key_begin is 2,
      // value_begin is 6 and value_end is 7.
      statement.value_end = scan.pos() - start;
      if (!scan.finish_line()) return false;
      statement.kind = StatementKind::key_value;
    }
    if (out != nullptr) {
      // The text runs from the line start through its line break, so joining all statements gives
      // back the whole text.
      statement.text.assign(text.substr(start, scan.pos() - start));
      out->push_back(std::move(statement));
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<Statement>> split_statements(std::string_view text) {
  std::vector<Statement> statements;
  // At most one statement per line: none is moved while the list grows.
  std::size_t lines = 1;
  // "a=1\nb=2" has one '\n', so two slots are reserved.
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++lines;
  statements.reserve(lines);
  if (!split(text, &statements)) return std::nullopt;
  return statements;
}

// Runs split without collecting statements, so no line text or key segment is copied.
bool statements_well_formed(std::string_view text) { return split(text, nullptr); }

std::string render_basic_string(std::string_view text) {
  std::string out;
  text::append_quoted(out, text, text::toml_escapes);
  return out;
}

// Segments are joined by dots, and each one is written bare when is_bare_key allows it. For
// segments a and "b c", a is written as is and "b c" goes through render_basic_string.
std::string render_key(const KeyPath& key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i > 0) out += '.';
    out += is_bare_key(key[i]) ? key[i] : render_basic_string(key[i]);
  }
  return out;
}

// Records the text and offsets as split would for the same line. For indentation "  ", key a and
// value 1, it gives "  a = 1\n" with key_begin 2, value_begin 6 and value_end 7. The value text is
// inserted unchecked.
Statement make_key_value(std::string_view indentation, const KeyPath& key, std::string_view value) {
  Statement statement;
  statement.kind = StatementKind::key_value;
  statement.key = key;
  statement.text.assign(indentation);
  statement.key_begin = statement.text.size();
  statement.text += render_key(key);
  statement.text += " = ";
  statement.value_begin = statement.text.size();
  statement.text += value;
  statement.value_end = statement.text.size();
  statement.text += '\n';
  return statement;
}

// prefix becomes what indentation() returns. value_begin and value_end stay 0, since a header has
// no value.
Statement make_header(const KeyPath& path, std::string_view prefix) {
  Statement statement;
  statement.kind = StatementKind::table_header;
  statement.key = path;
  statement.text.assign(prefix);
  statement.key_begin = statement.text.size();
  statement.text += '[';
  statement.text += render_key(path);
  statement.text += "]\n";
  return statement;
}

std::optional<InlineTable> parse_inline_table(std::string_view text) {
  std::size_t pos = 0;
  auto table = parse_inline_at(text, pos, 0);
  // Trailing bytes after the closing brace, blanks included, are refused, because pos must land
  // exactly at the end.
  if (!table || pos != text.size()) return std::nullopt;
  return table;
}

std::string render_inline_table(const InlineTable& table) {
  std::string out;
  render_inline_into(out, table);
  return out;
}

}  // namespace velquor::adapters::toml_edit
