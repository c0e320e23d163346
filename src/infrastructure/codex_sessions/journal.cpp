#include "infrastructure/codex_sessions/journal.hpp"

#include <array>

#include "core/json/reader.hpp"
#include "core/record/writer.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"

namespace velquor::codex_sessions {

std::string default_session_provider() { return "velq"; }

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string_view as_text(const Bytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool is_switchable_provider(std::string_view provider) {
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
  if (!valid(journal.home) || !valid(journal.provider)) return false;
  for (const Change& change : journal.changes) {
    if (!valid(change.id) || !valid(change.path) || !valid(change.provider_before)) return false;
  }
  for (const std::string& id : journal.bindings) {
    if (!valid(id)) return false;
  }
  for (const auto* map : {&journal.previous_bindings, &journal.binding_sources}) {
    for (const auto& [key, value] : *map) {
      if (!valid(key) || !valid(value)) return false;
    }
  }
  return true;
}

Result<std::string> write_journal_compact(const Journal& journal) {
  if (!is_unicode(journal)) return session_failure();
  return record::to_compact_json(journal);
}

namespace {

using record::ReadFailure;

ReadFailure read_value(const json::Value& value, Change& out);

ReadFailure read_value(const json::Value& value, Bytes& out) {
  if (!value.is_array()) return record::invalid_type(value, "a sequence of bytes");
  Bytes bytes;
  bytes.reserve(value.as_array().size());
  for (const json::Value& element : value.as_array()) {
    std::uint64_t number = 0;
    if (auto failure = record::read_into(element, number, record::stored_rules)) return failure;
    if (number > 255) return std::string("invalid value: integer `") + std::to_string(number) + "`, expected u8";
    bytes.push_back(static_cast<std::uint8_t>(number));
  }
  out = std::move(bytes);
  return std::nullopt;
}

ReadFailure read_value(const json::Value& value, std::vector<Change>& out) {
  if (!value.is_array()) return record::invalid_type(value, "a sequence");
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
        return !failure;
      }
      failure = read_value(*member, result.*(field.member));
      return !failure;
    });
  } else if (value.is_array()) {
    const auto& elements = value.as_array();
    if (elements.size() < required || elements.size() > field_count) {
      return "invalid length " + std::to_string(elements.size()) + ", expected struct " +
             std::string(description.name) + " with " + std::to_string(required) + " to " +
             std::to_string(field_count) + " elements";
    }
    record::for_each_field(description, [&](const auto& field, std::size_t index) {
      if (index >= elements.size()) return false;
      failure = read_value(elements[index], result.*(field.member));
      return !failure;
    });
  } else {
    return record::invalid_type(value, "struct " + std::string(description.name));
  }
  if (failure) return failure;
  out = std::move(result);
  return std::nullopt;
}

ReadFailure read_value(const json::Value& value, Change& out) { return read_with_defaults(value, out, 5); }

}  // namespace

record::ReadFailure read_into(const json::Value& value, Journal& out, const record::ReadRules&) {
  return read_with_defaults(value, out, 3);
}

tl::expected<Journal, std::string> read_journal(const json::Value& value) {
  Journal journal;
  if (auto failure = read_with_defaults(value, journal, 3)) return tl::unexpected(std::move(*failure));
  return journal;
}

tl::expected<Journal, std::string> read_journal_text(std::string_view text) {
  auto value = json::read(text, json::ReadOptions{.duplicates = json::DuplicateKeys::refuse});
  if (!value) return tl::unexpected("invalid JSON: " + value.error().description);
  return read_journal(*value);
}

}  // namespace velquor::codex_sessions
