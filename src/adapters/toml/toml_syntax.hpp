#pragma once
// Lossless TOML scanning. A document splits into statements (blank and comment lines, key/value
// lines, table headers), each holding its exact bytes including its line break, so printing the
// statements back gives the text again. Inline tables split further into entries the same way.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"

namespace velquor::adapters::toml_edit {

enum class StatementKind { trivia, key_value, table_header, array_header };

struct Statement {
  StatementKind kind = StatementKind::trivia;
  std::string text;      // exact bytes, line break included
  KeyPath key;           // the dotted key of a key/value, the path of a header (unescaped)
  std::size_t key_begin = 0;    // offsets into text
  std::size_t value_begin = 0;  // key/value only
  std::size_t value_end = 0;

  bool is_header() const { return kind == StatementKind::table_header || kind == StatementKind::array_header; }
  bool holds_inline_table() const {
    return kind == StatementKind::key_value && value_begin < text.size() && text[value_begin] == '{';
  }
  std::string_view value_text() const { return std::string_view(text).substr(value_begin, value_end - value_begin); }
  // The spaces and tabs in front of the statement.
  std::string_view indentation() const { return std::string_view(text).substr(0, key_begin); }
};

// Deepest nesting accepted: header and dotted key segments, arrays and inline tables counted
// together. Deeper texts are refused, so neither this scan nor toml++ (which recurses once per
// level and runs out of stack on a few thousand dotted segments) nor the value model recurses far.
inline constexpr int max_value_depth = 200;

// Nothing when the text is not TOML as far as its statement structure goes, or nests too deep.
std::optional<std::vector<Statement>> split_statements(std::string_view text);

// The same judgement without keeping the statements: whether split_statements would open the text.
bool statements_well_formed(std::string_view text);

// A key/value statement for one line, "key = value\n" behind the given indentation.
Statement make_key_value(std::string_view indentation, const KeyPath& key, std::string_view value);
Statement make_header(const KeyPath& path, std::string_view prefix);

// A key as written: bare when it can be, otherwise a basic string.
std::string render_key(const KeyPath& key);
std::string render_basic_string(std::string_view text);

struct InlineTable;

struct InlineEntry {
  std::string lead;    // white space before the key
  std::string key_text;
  KeyPath key;
  std::string middle;  // white space, '=', white space
  std::string value_text;               // when not an inline table
  std::unique_ptr<InlineTable> table;   // when the value is an inline table
  std::string trail;   // white space after the value
};

struct InlineTable {
  std::vector<InlineEntry> entries;
  std::string inner;  // the white space between the braces of an empty table
};

// The value text must be one whole inline table.
std::optional<InlineTable> parse_inline_table(std::string_view text);
std::string render_inline_table(const InlineTable& table);

}  // namespace velquor::adapters::toml_edit
