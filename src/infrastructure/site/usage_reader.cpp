/*
 * Turns the service's JSON replies into results. Both replies are read with duplicate keys refused
 * and nesting capped at 128. The usage reply's three totals are checked as integer texts and
 * copied verbatim. Each token-log record is read into a LogRecord, and the type-2 records are then
 * summed in 128-bit integers. The integer helpers parse a number's exact source text with
 * from_chars rather than a converted double, so no value loses precision, and any fraction,
 * exponent or magnitude past 64 bits is refused.
 */
#include "infrastructure/site/usage_reader.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "core/json/reader.hpp"
#include "core/text/integer_text.hpp"
#include "infrastructure/site/site_errors.hpp"

namespace velquor::site {
namespace {

using integer_text::u128;

// Shared by both readers: a reply with a repeated key is refused rather than one copy being
// picked.
const json::ReadOptions strict_reply{.duplicates = json::DuplicateKeys::refuse, .max_depth = 128};

// A JSON number that is an integer (no fraction, no exponent), as its magnitude and sign; none
// for anything else or a magnitude past 64 bits.
struct Integer {
  bool negative = false;
  std::uint64_t magnitude = 0;
};
// Splits off a leading '-' and requires the rest to parse completely as a 64-bit unsigned value.
// So "1.5" and "1e3" stop early at '.' or 'e' and are refused, and so is "18446744073709551616".
std::optional<Integer> integer_of(const json::Value& value) {
  if (!value.is_number()) return std::nullopt;
  std::string_view text = value.number_text();
  Integer out;
  if (!text.empty() && text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out.magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> unsigned_of(const json::Value& value, std::uint64_t max) {
  const auto integer = integer_of(value);
  if (!integer) return std::nullopt;
  // Minus zero reads as 0 and any other negative number is refused, as is a magnitude above max
  // (the log's type uses max 255).
  if (integer->negative) return integer->magnitude == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
  if (integer->magnitude > max) return std::nullopt;
  return integer->magnitude;
}

std::optional<std::int64_t> signed_of(const json::Value& value) {
  const auto integer = integer_of(value);
  if (!integer) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!integer->negative) {
    if (integer->magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(integer->magnitude);
  }
  // A negative magnitude may reach max + 1: "-9223372036854775808" is int64 min, returned directly
  // because negating max + 1 as an int64 would overflow.
  if (integer->magnitude > max + 1) return std::nullopt;
  return integer->magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(integer->magnitude);
}

// An optional integer member: absent and null are none; anything else must be an integer.
template <typename T, typename Read>
bool read_optional(const json::Value& record, std::string_view key, std::optional<T>& out, Read read) {
  // Absent or null leaves `out` untouched and succeeds; a present value that the reader refuses
  // fails the whole record.
  const json::Value* member = record.find(key);
  if (member == nullptr || member->is_null()) return true;
  const auto value = read(*member);
  if (!value) return false;
  out = *value;
  return true;
}

struct LogRecord {
  std::uint64_t type = 0;
  std::optional<std::uint64_t> prompt_tokens;
  std::optional<std::uint64_t> completion_tokens;
  std::optional<std::int64_t> created_at;
};

// A record must be an object with an integer type in 0..255. The token counts and created_at may
// be missing or null here; parse_token_log only demands them for type 2.
std::optional<LogRecord> read_log_record(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* type = value.find("type");
  if (type == nullptr) return std::nullopt;
  LogRecord record;
  const auto type_value = unsigned_of(*type, 255);
  if (!type_value) return std::nullopt;
  record.type = *type_value;
  constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
  auto read_u64 = [](const json::Value& member) { return unsigned_of(member, u64_max); };
  if (!read_optional(value, "prompt_tokens", record.prompt_tokens, read_u64)) return std::nullopt;
  if (!read_optional(value, "completion_tokens", record.completion_tokens, read_u64)) return std::nullopt;
  if (!read_optional(value, "created_at", record.created_at, signed_of)) return std::nullopt;
  return record;
}

}  // namespace

Result<std::string> parse_integer_text(std::string_view text) {
  // Refuses fractions and exponents such as "12.5" or "1e3", so amounts stay exact integer texts.
  if (!integer_text::is_signed_integer_text(text)) return fail(usage_reply_invalid());
  return std::string(text);
}

Result<contract::UsageSnapshot> parse_usage_response(std::string_view body, time_text::TimePoint fetched_at) {
  // Size is checked first, then shape: every member is type-checked before the values of code and
  // object are judged, so a missing or wrong-typed member and a false code all end as
  // usage_reply_invalid.
  if (body.size() > usage_body_limit) return fail(usage_reply_too_large());
  const auto parsed = json::read(body, strict_reply);
  if (!parsed || !parsed->is_object()) return fail(usage_reply_invalid());
  const json::Value* code = parsed->find("code");
  const json::Value* data = parsed->find("data");
  if (code == nullptr || !code->is_bool() || data == nullptr || !data->is_object()) return fail(usage_reply_invalid());
  const json::Value* object = data->find("object");
  const json::Value* unlimited = data->find("unlimited_quota");
  if (object == nullptr || !object->is_string() || unlimited == nullptr || !unlimited->is_bool()) {
    return fail(usage_reply_invalid());
  }
  const json::Value* totals[3] = {data->find("total_available"), data->find("total_used"), data->find("total_granted")};
  for (const json::Value* total : totals) {
    if (total == nullptr || !total->is_number()) return fail(usage_reply_invalid());
  }
  if (!code->as_bool() || object->as_string() != "token_usage") return fail(usage_reply_invalid());
  contract::UsageSnapshot snapshot;
  // Each total's text is copied verbatim, so an amount past 64 bits keeps all its digits.
  snapshot.total_available = TRY(parse_integer_text(totals[0]->number_text()));
  snapshot.total_used = TRY(parse_integer_text(totals[1]->number_text()));
  snapshot.total_granted = TRY(parse_integer_text(totals[2]->number_text()));
  snapshot.unlimited_quota = unlimited->as_bool();
  snapshot.fetched_at = time_text::read_time(fetched_at);
  snapshot.unit = "raw_quota";
  return snapshot;
}

Result<contract::TokenUsage> parse_token_log(std::string_view body, time_text::TimePoint fetched_at) {
  // A data member that is absent or null is allowed at this point, so a failed reply without a log
  // can still be classified; a present data that is not an array is refused at once.
  if (body.size() > token_log_body_limit) return fail(token_log_invalid());
  const auto parsed = json::read(body, strict_reply);
  if (!parsed || !parsed->is_object()) return fail(token_log_invalid());
  const json::Value* success = parsed->find("success");
  if (success == nullptr || !success->is_bool()) return fail(token_log_invalid());
  const json::Value* data = parsed->find("data");
  if (data != nullptr && !data->is_null() && !data->is_array()) return fail(token_log_invalid());
  // Every record must read before `success` is looked at: a malformed log is no log at all.
  std::vector<LogRecord> records;
  if (data != nullptr && data->is_array()) {
    records.reserve(data->as_array().size());
    for (const json::Value& element : data->as_array()) {
      auto record = read_log_record(element);
      if (!record) return fail(token_log_invalid());
      records.push_back(*record);
    }
  }
  // Only a well-formed reply is judged on success: false gives token_log_unavailable, while
  // success with no data, or a log of more than 1000 records, gives token_log_invalid.
  if (!success->as_bool()) return fail(token_log_unavailable());
  if (data == nullptr || data->is_null()) return fail(token_log_invalid());
  if (records.size() > token_log_record_limit) return fail(token_log_invalid());

  u128 input = 0;
  u128 output = 0;
  std::uint64_t counted = 0;
  std::int64_t earliest = 0;
  std::int64_t latest = 0;
  for (const LogRecord& record : records) {
    // Only records of type 2 are summed and counted as requests; other types only add to
    // record_count. Each type-2 record needs both counts and a created_at in 0..latest_log_time.
    if (record.type != 2) continue;
    if (!record.prompt_tokens || !record.completion_tokens || !record.created_at) return fail(token_log_invalid());
    if (*record.created_at < 0 || *record.created_at > latest_log_time) return fail(token_log_invalid());
    input += *record.prompt_tokens;  // at most 1000 records of 64 bits each: no 128-bit overflow
    output += *record.completion_tokens;
    if (counted == 0 || *record.created_at < earliest) earliest = *record.created_at;
    if (counted == 0 || *record.created_at > latest) latest = *record.created_at;
    ++counted;
  }
  contract::TokenUsage usage;
  usage.input_tokens = integer_text::to_decimal(input);
  usage.output_tokens = integer_text::to_decimal(output);
  // For example, two type-2 records with prompt 10 and 5 and completion 3 and 4, plus one record
  // of another type, give input 15, output 7, total 22, request_count 2 and record_count 3.
  usage.total_tokens = integer_text::to_decimal(input + output);
  usage.request_count = counted;
  usage.record_count = records.size();
  // from and to stay unset when no type-2 record was seen, since earliest and latest then hold
  // only their starting zeros.
  if (counted > 0) {
    usage.from = TRY(format_log_time(earliest));
    usage.to = TRY(format_log_time(latest));
  }
  usage.fetched_at = time_text::read_time(fetched_at);
  return usage;
}

Result<std::string> format_log_time(std::int64_t seconds) {
  // This is the same bound as the records' check, so any created_at admitted above always formats.
  if (seconds < 0 || seconds > latest_log_time) return fail(token_log_invalid());
  return time_text::record_time_of_unix_seconds(seconds);
}

}  // namespace velquor::site
