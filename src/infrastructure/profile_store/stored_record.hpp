#pragma once
// The stored profile record of one agent and the records inside it. Every profile operation works
// on these plain records (the key in clear text); only the store protects the file at rest.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"
#include "adapters/targets/applied_file.hpp"
#include "core/json/value.hpp"
#include "core/record/field.hpp"
#include "core/record/reader.hpp"
#include "core/record/writer.hpp"
#include "infrastructure/codex_sessions/journal.hpp"

namespace velquor::profile_store {

inline constexpr std::string_view default_site_model = "gpt-6-astra";

// The file records are the adapters' (they plan and revert them); the store keeps them.
using adapters::AppliedFile;
using adapters::RawFile;

struct Stored;

// A Stored record held by pointer, so that a pending switch can carry the whole record it will
// commit (the record holds the pending switch, which holds a record). Copies are deep.
class StoredBox {
 public:
  StoredBox();
  explicit StoredBox(Stored record);
  StoredBox(const StoredBox& other);
  StoredBox(StoredBox&&) noexcept = default;
  StoredBox& operator=(const StoredBox& other);
  StoredBox& operator=(StoredBox&&) noexcept = default;
  ~StoredBox();

  Stored& operator*() { return *record_; }
  const Stored& operator*() const { return *record_; }
  Stored* operator->() { return record_.get(); }
  const Stored* operator->() const { return record_.get(); }

  bool operator==(const StoredBox& other) const;

 private:
  std::unique_ptr<Stored> record_;  // never null, except in a moved-from box
};

// A switch recorded before its first write.
struct Pending {
  std::vector<RawFile> before;  // the targets as read when the switch began, in target order
  std::vector<RawFile> after;   // what the switch writes, in target order
  StoredBox commit;             // the record to save once every file is written
  std::optional<codex_sessions::Journal> sessions;  // Codex only

  bool operator==(const Pending&) const = default;
};

// Claude Desktop targets that a change of its folder layout retired.
struct RetiredDesktopTargets {
  std::vector<RawFile> original;
  std::optional<std::vector<AppliedFile>> applied;

  bool operator==(const RetiredDesktopTargets&) const = default;
};

struct Stored {
  std::uint64_t generation = 0;
  std::string key;
  std::string model = std::string(default_site_model);
  std::string site_note;
  std::string original_note;
  std::optional<std::vector<RawFile>> original;
  std::optional<std::vector<AppliedFile>> applied;
  std::optional<Pending> pending;
  std::optional<bool> has_saved_draft;
  json::Object advanced;  // ordered by the keys' bytes
  std::optional<std::string> codex_catalog;
  std::vector<RetiredDesktopTargets> retired_desktop_targets;

  bool operator==(const Stored&) const = default;
};

inline StoredBox::StoredBox() : record_(std::make_unique<Stored>()) {}
inline StoredBox::StoredBox(Stored record) : record_(std::make_unique<Stored>(std::move(record))) {}
inline StoredBox::StoredBox(const StoredBox& other) : record_(std::make_unique<Stored>(*other)) {}
inline StoredBox& StoredBox::operator=(const StoredBox& other) {
  if (this != &other) record_ = std::make_unique<Stored>(*other);
  return *this;
}
inline StoredBox::~StoredBox() = default;
inline bool StoredBox::operator==(const StoredBox& other) const { return *record_ == *other.record_; }

constexpr auto describe(record::Tag<Pending>) {
  return record::describe_record<Pending>("Pending", record::field("before", &Pending::before),
                                          record::field("after", &Pending::after),
                                          record::field("commit", &Pending::commit),
                                          record::field("sessions", &Pending::sessions));
}

constexpr auto describe(record::Tag<RetiredDesktopTargets>) {
  return record::describe_record<RetiredDesktopTargets>("RetiredDesktopTargets",
                                                        record::field("original", &RetiredDesktopTargets::original),
                                                        record::field("applied", &RetiredDesktopTargets::applied));
}

// Every member may be missing from a file: older versions wrote fewer.
constexpr auto describe(record::Tag<Stored>) {
  return record::describe_record<Stored>(
      "Stored", record::field("generation", &Stored::generation).or_default(),
      record::field("key", &Stored::key).or_default(), record::field("model", &Stored::model).or_default(),
      record::field("site_note", &Stored::site_note).or_default(),
      record::field("original_note", &Stored::original_note).or_default(),
      record::field("original", &Stored::original), record::field("applied", &Stored::applied),
      record::field("pending", &Stored::pending), record::field("has_saved_draft", &Stored::has_saved_draft),
      record::field("advanced", &Stored::advanced).or_default(),
      record::field("codex_catalog", &Stored::codex_catalog),
      record::field("retired_desktop_targets", &Stored::retired_desktop_targets).or_default());
}

// The box reads and writes as the record it holds (found by argument-dependent lookup).
record::ReadFailure read_into(const json::Value& value, StoredBox& out, const record::ReadRules& rules);

// Deep copies. The records own all their data, so a copy shares nothing with its source.
Stored clone_stored(const Stored& record);
Pending clone_pending(const Pending& pending);
codex_sessions::Journal clone_journal(const codex_sessions::Journal& journal);

}  // namespace velquor::profile_store

namespace velquor::record {
// The generic writer has no case for a boxed record; this specialisation writes the record itself.
template <>
void Writer::value<profile_store::StoredBox>(const profile_store::StoredBox& box);
}  // namespace velquor::record
