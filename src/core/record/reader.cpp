/*
 * Holds the non-template helpers of the record reader: strict integer reads from a number's own
 * text, and the fixed texts of its unknown variant, unknown field and array length messages.
 */
#include "core/record/reader.hpp"

namespace velquor::record::detail {

namespace {

// An empty text is refused, so a lone minus sign or an empty number text fails as an invalid
// number.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// Integers are read from the number's own digits, so 1.0, 1e3 and -1 are refused rather than
// converted.
ReadFailure read_u64(const json::Value& value, std::uint64_t& out) {
  if (!value.is_number()) return invalid_type(value, "u64");
  const std::string& text = value.number_text();
  if (!all_digits(text)) return std::string("invalid number");
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars still refuses a value above 2^64-1, which also ends as invalid number.
  if (error != std::errc{} || end != text.data() + text.size()) return std::string("invalid number");
  return std::nullopt;
}

ReadFailure read_i64(const json::Value& value, std::int64_t& out) {
  if (!value.is_number()) return invalid_type(value, "i64");
  const std::string& text = value.number_text();
  std::string_view digits = text;
  // One leading minus is allowed; from_chars then reads the whole text, sign included, and refuses
  // values outside the i64 range.
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (!all_digits(digits)) return std::string("invalid number");
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc{} || end != text.data() + text.size()) return std::string("invalid number");
  return std::nullopt;
}

std::string unknown_variant(std::string_view text, std::string_view names) {
  return "unknown variant `" + std::string(text) + "`, expected " + std::string(names);
}

std::string unknown_field(std::string_view key, std::string_view names) {
  // A record with no fields has an empty name list, so the message says so instead of listing
  // nothing.
  if (names.empty()) return "unknown field `" + std::string(key) + "`, there are no fields";
  return "unknown field `" + std::string(key) + "`, expected " + std::string(names);
}

std::string short_array(std::size_t length, std::string_view record_name, std::size_t fields) {
  // One element for a two-field record named X gives: invalid length 1, expected struct X with 2
  // elements.
  return "invalid length " + std::to_string(length) + ", expected struct " + std::string(record_name) + " with " +
         std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

std::string long_array(std::size_t length) {
  return "invalid length " + std::to_string(length) + ", expected fewer elements in array";
}

}  // namespace velquor::record::detail
