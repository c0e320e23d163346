/*
 * Reads TOML through toml++ into json::Value, and makes or checks the exact texts the writer puts
 * back into a file. convert maps each node to JSON. Dates and times become one-member objects
 * under toml_datetime_member, and non-finite floats become one-member objects under
 * toml_float_member. Before toml++ runs, the lossless statement scan refuses texts nested too
 * deeply, and it can hand its statements to the caller. toml_reads_as compares a parsed text
 * against an expected value without converting strings or tables. On the writing side, numbers are
 * accepted only in the canonical form that shortest_float_text or the integer rendering produces.
 */
#include "adapters/toml/toml_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <toml++/toml.h>

#include "adapters/toml/toml_syntax.hpp"

namespace velquor::adapters {
namespace {

// %0*u pads with zeros to width: (7, 2) gives "07". Wider values are written in full.
void append_padded(std::string& out, unsigned value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
  out += buffer;
}

void append_date(std::string& out, const toml::date& date) {
  append_padded(out, date.year, 4);
  out += '-';
  append_padded(out, date.month, 2);
  out += '-';
  append_padded(out, date.day, 2);
}

// Seconds always; a fraction only when there is one, without trailing zeros.
void append_time(std::string& out, const toml::time& time) {
  append_padded(out, time.hour, 2);
  out += ':';
  append_padded(out, time.minute, 2);
  out += ':';
  append_padded(out, time.second, 2);
  // Example: 500000000 ns is padded to "500000000", trimmed to "5", and written ".5".
  if (time.nanosecond != 0 && time.nanosecond <= 999999999u) {
    std::string fraction;
    append_padded(fraction, time.nanosecond, 9);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
}

// Offsets are in minutes: 0 gives "Z", -330 gives "-05:30".
void append_offset(std::string& out, const toml::time_offset& offset) {
  int minutes = offset.minutes;
  if (minutes == 0) {
    out += 'Z';
    return;
  }
  out += minutes < 0 ? '-' : '+';
  minutes = std::abs(minutes);
  append_padded(out, static_cast<unsigned>(minutes / 60), 2);
  out += ':';
  append_padded(out, static_cast<unsigned>(minutes % 60), 2);
}

json::Value single_member(std::string_view member, std::string text) {
  json::Object object;
  object.emplace(std::string(member), json::Value(std::move(text)));
  return json::Value(std::move(object));
}

json::Value float_value(double value) {
  if (auto text = shortest_float_text(value)) return json::Value::number(std::move(*text));
  // NaN is always written "nan", with any sign bit dropped.
  if (std::isnan(value)) return single_member(toml_float_member, "nan");
  return single_member(toml_float_member, value < 0 ? "-inf" : "inf");
}

json::Value convert(const toml::node& node);

json::Value convert_table(const toml::table& table) {
  // toml++ holds the keys unique and in the same byte order, so each one goes in at the end.
  json::Object object;
  for (auto&& [key, value] : table) object.emplace_hint(object.end(), key.str(), convert(value));
  return json::Value(std::move(object));
}

json::Value convert(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return convert_table(*node.as_table());
    case toml::node_type::array: {
      json::Array array;
      for (auto&& element : *node.as_array()) array.push_back(convert(element));
      return json::Value(std::move(array));
    }
    case toml::node_type::string:
      return json::Value(node.as_string()->get());
    case toml::node_type::integer:
      return json::Value::from_i64(node.as_integer()->get());
    case toml::node_type::floating_point:
      return float_value(node.as_floating_point()->get());
    case toml::node_type::boolean:
      return json::Value(node.as_boolean()->get());
    case toml::node_type::date: {
      std::string text;
      append_date(text, node.as_date()->get());
      return single_member(toml_datetime_member, std::move(text));
    }
    case toml::node_type::time: {
      std::string text;
      append_time(text, node.as_time()->get());
      return single_member(toml_datetime_member, std::move(text));
    }
    case toml::node_type::date_time: {
      const toml::date_time& value = node.as_date_time()->get();
      std::string text;
      append_date(text, value.date);
      text += 'T';
      append_time(text, value.time);
      if (value.offset) append_offset(text, *value.offset);
      return single_member(toml_datetime_member, std::move(text));
    }
    default:
      // Any other node type becomes null.
      return json::Value(nullptr);
  }
}

// convert(node) == expected. Strings, the bulk of a configuration, are compared in place; the
// other scalars are converted one at a time.
bool converts_to(const toml::node& node, const json::Value& expected);

bool table_converts_to(const toml::table& table, const json::Value& expected) {
  if (!expected.is_object() || expected.as_object().size() != table.size()) return false;
  // Both keep their keys unique and in ascending byte order, so equal tables pair up in order (a
  // different order could only report a difference, never hide one).
  auto member = expected.as_object().begin();
  for (auto&& [key, value] : table) {
    if (member->first != key.str() || !converts_to(value, member->second)) return false;
    ++member;
  }
  return true;
}

bool converts_to(const toml::node& node, const json::Value& expected) {
  switch (node.type()) {
    case toml::node_type::table:
      return table_converts_to(*node.as_table(), expected);
    case toml::node_type::array: {
      const toml::array& array = *node.as_array();
      // Arrays are compared element by element, so strings nested in them are still compared in
      // place.
      if (!expected.is_array() || expected.as_array().size() != array.size()) return false;
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (!converts_to(array[i], expected.as_array()[i])) return false;
      }
      return true;
    }
    case toml::node_type::string:
      return expected.is_string() && expected.as_string() == node.as_string()->get();
    default:
      return convert(node) == expected;
  }
}

// toml++ recurses once per nesting level, so a text of a few thousand dotted key segments would
// exhaust the stack: the lossless scan refuses deep texts first. It opens every text toml++
// reads (the editor relies on that too), so nothing valid is refused here. statements: where the
// scan's statements go when the text is read.
std::optional<toml::table> parse_checked(std::string_view text, std::vector<toml_edit::Statement>* statements) {
  std::optional<std::vector<toml_edit::Statement>> split;
  // With a destination, the full split runs so that its statements can be handed over; without
  // one, only statements_well_formed runs.
  if (statements != nullptr) {
    split = toml_edit::split_statements(text);
    if (!split) return std::nullopt;
  } else if (!toml_edit::statements_well_formed(text)) {
    return std::nullopt;
  }
  try {
    toml::table table = toml::parse(text);
    // Statements are stored only after toml++ accepts the text, so a failed parse leaves
    // *statements untouched.
    if (statements != nullptr) *statements = std::move(*split);
    return table;
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<json::Value> read_toml_value(std::string_view text, std::vector<toml_edit::Statement>* statements) {
  auto table = parse_checked(text, statements);
  if (!table) return std::nullopt;
  return convert_table(*table);
}

// nullopt when the text cannot be read; otherwise whether it reads as expected.
std::optional<bool> toml_reads_as(std::string_view text, const json::Value& expected) {
  auto table = parse_checked(text, nullptr);
  if (!table) return std::nullopt;
  return table_converts_to(*table, expected);
}

// to_chars in scientific format without a precision gives the shortest digits that round-trip;
// they are then placed by the decimal point position kk. Examples: 1234.5 gives "1.2345e+03",
// digits 12345, k=-1, kk=4, so "1234.5". 100.0 gives k=2, kk=3, so "100.0". 0.001 gives k=-3,
// kk=-2, so "0.001". 1e20 gives kk=21, so "1e20".
std::optional<std::string> shortest_float_text(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc()) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // std::from_chars does not accept a leading '+', so it is skipped.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int k = exponent - (length - 1);  // value = digits * 10^k
  const int kk = length + k;              // position of the decimal point
  // Whole values keep ".0" so that TOML reads them back as floats, not integers.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::optional<std::string> toml_datetime_text(const json::Value& value) {
  // Only an object whose single member is the marker, holding a string.
  if (!value.is_object() || value.as_object().size() != 1) return std::nullopt;
  const json::Value* text = value.find(toml_datetime_member);
  if (text == nullptr || !text->is_string()) return std::nullopt;
  const std::string& candidate = text->as_string();
  // Written raw into the file, so it must be exactly one date or time and nothing else.
  if (candidate.empty() || candidate.find_first_of("\n\r#=[]{},\"'") != std::string::npos) return std::nullopt;
  try {
    // The candidate must parse as the one value of a single key and be a date, a time or a
    // date-time.
    toml::table table = toml::parse("v = " + candidate);
    if (table.size() != 1) return std::nullopt;
    const toml::node* node = table.get("v");
    if (node == nullptr) return std::nullopt;
    if (!node->is_date() && !node->is_time() && !node->is_date_time()) return std::nullopt;
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  return candidate;
}

// Accepts only the three texts TOML spells for non-finite floats, inside a one-member marker
// object.
std::optional<std::string> toml_special_float_text(const json::Value& value) {
  if (!value.is_object() || value.as_object().size() != 1) return std::nullopt;
  const json::Value* text = value.find(toml_float_member);
  if (text == nullptr || !text->is_string()) return std::nullopt;
  const std::string& candidate = text->as_string();
  if (candidate != "nan" && candidate != "inf" && candidate != "-inf") return std::nullopt;
  return candidate;
}

// Returns the text only in its canonical form, as an int64 whose own rendering matches or a float
// whose shortest_float_text matches. "100" passes as an integer. "1.50" fails, since the shortest
// form is "1.5". "1e3" fails, since it gives "1000.0".
std::optional<std::string> toml_number_text(const std::string& number_text) {
  if (number_text.empty()) return std::nullopt;
  const char* first = number_text.data();
  const char* last = first + number_text.size();
  std::int64_t integer = 0;
  if (auto [end, error] = std::from_chars(first, last, integer); error == std::errc() && end == last) {
    // "-0" and "007" read back as other texts.
    if (json::Value::from_i64(integer).number_text() == number_text) return number_text;
    return std::nullopt;
  }
  double floating = 0;
  auto [end, error] = std::from_chars(first, last, floating, std::chars_format::general);
  if (error != std::errc() || end != last) return std::nullopt;
  auto shortest = shortest_float_text(floating);
  if (!shortest || *shortest != number_text) return std::nullopt;
  return shortest;
}

}  // namespace velquor::adapters
