/*
 * Builds, checks and reads session-switch journals. make_change reduces a pair of equal-length
 * header lines to their length, both hashes and the single differing span as hex. header_sha256,
 * range_bytes and is_header_version then recognise either version and produce the bytes that turn
 * one into the other in place. Writing refuses text that is not valid UTF-8. Reading accepts
 * object or positional JSON through read_with_defaults. Older full-form changes, which hold whole
 * byte arrays, are converted through make_change, and compact changes pass check_compact so that
 * later range writes stay inside the header.
 */
#include "infrastructure/codex_sessions/journal.hpp"

#include <algorithm>
#include <array>

#include "core/json/reader.hpp"
#include "core/sha256_hex.hpp"
#include "core/record/writer.hpp"
#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"

namespace velquor::codex_sessions {

std::string default_session_provider() { return "velq"; }

Change make_change(std::string id, std::string path, std::string provider_before, std::string_view header_before,
                   std::string_view header_after) {
  Change change;
  change.id = std::move(id);
  change.path = std::move(path);
  change.provider_before = std::move(provider_before);
  // Only the before length is stored; both readers of the full form check that the two headers
  // have equal length before calling.
  change.header_length = header_before.size();
  change.header_sha256_before = sha256_hex(header_before);
  // When the two headers are identical, the before hash is reused rather than hashing the same
  // text twice.
  change.header_sha256_after = header_before == header_after ? change.header_sha256_before : sha256_hex(header_after);
  // Example: before "abcXYZdef", after "abcQQZdef". first stops at 3. last walks down from 9 past
  // f, e, d and Z to 5, then stops at Y versus Q. So the offset is 3 and the ranges are the hex of
  // "XY" and "QQ".
  const std::size_t common = std::min(header_before.size(), header_after.size());
  std::size_t first = 0;
  while (first < common && header_before[first] == header_after[first]) ++first;
  std::size_t last = common;
  while (last > first && header_before[last - 1] == header_after[last - 1]) --last;
  // For identical headers first equals last (possibly the full length), so the offset is set to 0
  // with empty ranges, which keeps it inside the header.
  change.range_offset = first == last ? 0 : first;
  change.range_before = text::to_hex(header_before.substr(first, last - first));
  change.range_after = text::to_hex(header_after.substr(first, last - first));
  return change;
}

const std::string& header_sha256(const Change& change, HeaderVersion version) {
  return version == HeaderVersion::before ? change.header_sha256_before : change.header_sha256_after;
}

std::string range_bytes(const Change& change, HeaderVersion version) {
  // Checked when the change was read or made: the text is hexadecimal.
  return text::from_hex(version == HeaderVersion::before ? change.range_before : change.range_after).value_or("");
}

bool is_header_version(const Change& change, std::string_view header, std::string_view sha256, HeaderVersion version) {
  // The length is compared first and is cheap; only a match on length makes the hash comparison
  // decide.
  return header.size() == change.header_length && sha256 == header_sha256(change, version);
}

bool is_switchable_provider(std::string_view provider) {
  // The match is exact and case-sensitive, which is why "openai" and "OpenAI" are both listed.
  static constexpr std::array<std::string_view, 5> switchable = {"openai", "OpenAI", "custom", "velquor", "velq"};
  for (std::string_view id : switchable) {
    if (provider == id) return true;
  }
  return false;
}

bool is_product_provider(std::string_view provider) { return provider == "velq" || provider == "v"; }

bool has_work(const Journal& journal) {
  return !journal.changes.empty() || !journal.bindings.empty() || !journal.previous_bindings.empty();
}

bool is_unicode(const Journal& journal) {
  auto valid = [](std::string_view text) { return text::is_valid_utf8(text); };
  if (!valid(journal.home) || !valid(journal.provider) || !valid(journal.sqlite_home)) return false;
  for (const Change& change : journal.changes) {
    if (!valid(change.id) || !valid(change.path) || !valid(change.provider_before)) return false;
  }
  for (const std::string& id : journal.bindings) {
    if (!valid(id)) return false;
  }
  // Both maps are checked in keys and values alike, since either side is written out as JSON text.
  for (const auto* map : {&journal.previous_bindings, &journal.binding_sources}) {
    for (const auto& [key, value] : *map) {
      if (!valid(key) || !valid(value)) return false;
    }
  }
  return true;
}

Result<std::string> write_journal_compact(const Journal& journal) {
  // A non-UTF-8 journal becomes the generic session failure instead of JSON with altered bytes.
  if (!is_unicode(journal)) return session_failure();
  return record::to_compact_json(journal);
}

namespace {

using record::ReadFailure;

// Raw bytes written as an array of numbers 0 to 255: the header lines of the full form.
using Bytes = std::vector<std::uint8_t>;

std::string_view as_text(const Bytes& bytes) {
  // This views the bytes as chars without copying, so the view is valid only while the vector
  // lives.
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A change as earlier versions stored it, both header lines whole. Read only.
struct FullChange {
  std::string id;
  std::string path;
  std::string provider_before;
  Bytes header_before;
  Bytes header_after;
};

constexpr auto describe(record::Tag<FullChange>) {
  // It is described under the name "Change" like the compact form, so error messages name the same
  // struct.
  return record::describe_record<FullChange>(
      "Change", record::field("id", &FullChange::id), record::field("path", &FullChange::path),
      record::field("provider_before", &FullChange::provider_before),
      record::field("header_before", &FullChange::header_before),
      record::field("header_after", &FullChange::header_after));
}

// Forward declaration, needed because the vector<Change> overload calls it before its definition.
ReadFailure read_value(const json::Value& value, Change& out);

ReadFailure read_value(const json::Value& value, Bytes& out) {
  if (!value.is_array()) return record::invalid_type(value, "a sequence of bytes");
  Bytes bytes;
  bytes.reserve(value.as_array().size());
  for (const json::Value& element : value.as_array()) {
    std::uint64_t number = 0;
    if (auto failure = record::read_into(element, number, record::stored_rules)) return failure;
    // Each element must be a non-negative integer that fits in a byte; 256 is refused.
    if (number > 255) return std::string("invalid value: integer `") + std::to_string(number) + "`, expected u8";
    bytes.push_back(static_cast<std::uint8_t>(number));
  }
  out = std::move(bytes);
  return std::nullopt;
}

ReadFailure read_value(const json::Value& value, std::vector<Change>& out) {
  if (!value.is_array()) return record::invalid_type(value, "a sequence");
  // The changes are built in a temporary, and out is assigned only after every element reads, so a
  // failure leaves out untouched.
  std::vector<Change> changes(value.as_array().size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (auto failure = read_value(value.as_array()[i], changes[i])) return failure;
  }
  out = std::move(changes);
  return std::nullopt;
}

ReadFailure read_value(const json::Value& value, std::map<std::string, std::string>& out) {
  if (!value.is_object()) return record::invalid_type(value, "a map");
  std::map<std::string, std::string> entries;
  for (const auto& [key, element] : value.as_object()) {
    if (!element.is_string()) return record::invalid_type(element, "a string");
    entries.emplace(key, element.as_string());
  }
  out = std::move(entries);
  return std::nullopt;
}

// Fallback for scalar, string and string-vector fields, read with the stored rules.
template <typename T>
ReadFailure read_value(const json::Value& value, T& out) {
  return record::read_into(value, out, record::stored_rules);
}

// Reads a described record whose first `required` fields must be present; the rest keep the
// record's defaults. Unknown keys are skipped; the positional form lists the fields in order.
template <typename R>
ReadFailure read_with_defaults(const json::Value& value, R& out, std::size_t required) {
  constexpr auto description = record::description_of<R>();
  constexpr std::size_t field_count = decltype(description)::size;
  R result{};
  ReadFailure failure;

  if (value.is_object()) {
    record::for_each_field(description, [&](const auto& field, std::size_t index) {
      const json::Value* member = value.find(field.key);
      if (member == nullptr) {
        if (index < required) failure = "missing field `" + std::string(field.key) + "`";
        // Returning false stops for_each_field once a failure is set. A missing optional field
        // keeps the default from R{} and continues.
        return !failure;
      }
      failure = read_value(*member, result.*(field.member));
      return !failure;
    });
  } else if (value.is_array()) {
    const auto& elements = value.as_array();
    // For Journal (8 fields, 3 required), arrays of 3 to 8 elements are accepted; 2 or 9 elements
    // are refused.
    if (elements.size() < required || elements.size() > field_count) {
      return "invalid length " + std::to_string(elements.size()) + ", expected struct " +
             std::string(description.name) + " with " + std::to_string(required) + " to " +
             std::to_string(field_count) + " elements";
    }
    record::for_each_field(description, [&](const auto& field, std::size_t index) {
      // Fields past the end of a short array keep their defaults.
      if (index >= elements.size()) return false;
      failure = read_value(elements[index], result.*(field.member));
      return !failure;
    });
  } else {
    return record::invalid_type(value, "struct " + std::string(description.name));
  }
  if (failure) return failure;
  // out is written only on success, so a failed read never leaves a half-filled record.
  out = std::move(result);
  return std::nullopt;
}

constexpr std::size_t sha256_digits = 64;

// What the apply relies on: hashes of the right form, and a range of equal versions that lies
// inside the header.
ReadFailure check_compact(const Change& change) {
  for (const std::string* hash : {&change.header_sha256_before, &change.header_sha256_after}) {
    if (hash->size() != sha256_digits || !text::is_hex(*hash)) return std::string("invalid value: expected a SHA-256");
  }
  if (!text::is_hex(change.range_before) || !text::is_hex(change.range_after)) {
    return std::string("invalid value: expected hexadecimal bytes");
  }
  // Two hex digits per byte; the two ranges must be of equal length so one can overwrite the
  // other.
  const std::uint64_t range = change.range_before.size() / 2;
  // The range test subtracts only after offset <= length holds, so no unsigned sum can wrap. With
  // length 100, offset 90 and range 20, 20 > 10 is rejected.
  if (change.range_after.size() != change.range_before.size() || change.range_offset > change.header_length ||
      range > change.header_length - change.range_offset) {
    return std::string("invalid value: the range does not fit the header");
  }
  return std::nullopt;
}

ReadFailure read_value(const json::Value& value, Change& out) {
  // The full form is recognised by a header_before key, or by a positional array of exactly 5
  // elements; the compact positional form has 9.
  const bool full = value.is_object() ? value.find("header_before") != nullptr
                                      : value.is_array() && value.as_array().size() == 5;
  if (full) {
    FullChange change;
    if (auto failure = read_with_defaults(value, change, 5)) return failure;
    // make_change assumes equal lengths, so unequal full-form headers are refused here.
    if (change.header_before.size() != change.header_after.size()) {
      return std::string("invalid value: header_before and header_after differ in length");
    }
    out = make_change(std::move(change.id), std::move(change.path), std::move(change.provider_before),
                      as_text(change.header_before), as_text(change.header_after));
    return std::nullopt;
  }
  Change change;
  // All nine compact fields are required; they have no defaults.
  if (auto failure = read_with_defaults(value, change, 9)) return failure;
  if (auto failure = check_compact(change)) return failure;
  out = std::move(change);
  return std::nullopt;
}

}  // namespace

record::ReadFailure read_into(const json::Value& value, Journal& out, const record::ReadRules&) {
  // home, changes and managed_threads are required and the rest default; the rules argument is not
  // used.
  return read_with_defaults(value, out, 3);
}

tl::expected<Journal, std::string> read_journal(const json::Value& value) {
  Journal journal;
  if (auto failure = read_with_defaults(value, journal, 3)) return tl::unexpected(std::move(*failure));
  return journal;
}

tl::expected<Journal, std::string> read_journal_text(std::string_view text) {
  // Duplicate keys are refused at parse time, so a journal cannot carry two conflicting values for
  // one field.
  auto value = json::read(text, json::ReadOptions{.duplicates = json::DuplicateKeys::refuse});
  if (!value) return tl::unexpected("invalid JSON: " + value.error().description);
  return read_journal(*value);
}

}  // namespace velquor::codex_sessions
