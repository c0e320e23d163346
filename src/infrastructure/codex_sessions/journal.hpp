#pragma once
// The journal of one Codex session switch: everything a move of Codex's sessions to the product's
// provider id changes, computed before anything is written, so that the same record can be
// stored, replayed forwards and replayed backwards.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "core/record/field.hpp"
#include "core/record/reader.hpp"
#include "core/result.hpp"

namespace velquor::codex_sessions {

// The provider id that Codex's sessions are moved to unless the legacy id is in use.
std::string default_session_provider();

// One thread's index row and rollout header, before and after. The header line itself is not
// kept (Codex's are 12 to 20 KB, and a journal is stored twice per switch): its length, the
// SHA-256 of both versions and the one range where they differ are enough to recognise either
// version exactly and to write the other in place.
struct Change {
  std::string id;                    // column `id` of `threads`
  std::string path;                  // column `rollout_path`, exactly as the index stores it
  std::string provider_before;       // column `model_provider` before the switch
  std::uint64_t header_length = 0;   // of both versions, final line feed included
  std::string header_sha256_before;  // 64 lower-case hexadecimal digits
  std::string header_sha256_after;
  std::uint64_t range_offset = 0;    // where the versions start to differ
  std::string range_before;          // the differing bytes before the switch, as lower-case hex
  std::string range_after;           // the bytes that replace them, as long as range_before

  bool operator==(const Change&) const = default;
};

// The change of one thread whose header line is `header_before` before the switch and
// `header_after` (same length) after it.
Change make_change(std::string id, std::string path, std::string provider_before, std::string_view header_before,
                   std::string_view header_after);

enum class HeaderVersion { before, after };

inline HeaderVersion other_version(HeaderVersion version) {
  return version == HeaderVersion::before ? HeaderVersion::after : HeaderVersion::before;
}

// The SHA-256 text of the header line in that version.
const std::string& header_sha256(const Change& change, HeaderVersion version);
// The bytes of the differing range in that version.
std::string range_bytes(const Change& change, HeaderVersion version);
// True when `header` (a whole first line) is the change's header in that version; `sha256` is
// the header's own hash, computed once by the caller.
bool is_header_version(const Change& change, std::string_view header, std::string_view sha256, HeaderVersion version);

struct Journal {
  std::string home;  // the Codex home folder, canonical
  std::vector<Change> changes;
  std::uint64_t managed_threads = 0;
  std::vector<std::string> bindings;  // threads without a route before the switch
  std::string provider = default_session_provider();
  std::map<std::string, std::string> previous_bindings;  // thread id -> provider of its earlier route
  std::map<std::string, std::string> binding_sources;    // thread id -> provider its header named
  std::string sqlite_home;  // the folder of Codex's index, canonical, when it is not the home

  bool operator==(const Journal&) const = default;
};

constexpr auto describe(record::Tag<Change>) {
  return record::describe_record<Change>(
      "Change", record::field("id", &Change::id), record::field("path", &Change::path),
      record::field("provider_before", &Change::provider_before),
      record::field("header_length", &Change::header_length),
      record::field("header_sha256_before", &Change::header_sha256_before),
      record::field("header_sha256_after", &Change::header_sha256_after),
      record::field("range_offset", &Change::range_offset), record::field("range_before", &Change::range_before),
      record::field("range_after", &Change::range_after));
}

constexpr auto describe(record::Tag<Journal>) {
  return record::describe_record<Journal>(
      "Journal", record::field("home", &Journal::home), record::field("changes", &Journal::changes),
      record::field("managed_threads", &Journal::managed_threads), record::field("bindings", &Journal::bindings),
      record::field("provider", &Journal::provider), record::field("previous_bindings", &Journal::previous_bindings),
      record::field("binding_sources", &Journal::binding_sources),
      record::field("sqlite_home", &Journal::sqlite_home));
}

// The ids a switch may take sessions from; the route trigger also sends these back.
bool is_switchable_provider(std::string_view provider);
// The product's own ids: `velq` and the one-letter legacy `v`.
bool is_product_provider(std::string_view provider);

// True when applying the journal would change anything.
bool has_work(const Journal& journal);

// False when a text of the journal (a path above all) is not valid UTF-8 and so cannot be stored
// as JSON without losing bytes.
bool is_unicode(const Journal& journal);

// The compact JSON form (what a backup's metadata.json holds). A journal holding text that is
// not valid UTF-8 cannot be written: generic conflict.
Result<std::string> write_journal_compact(const Journal& journal);

// Reads the object form (keys in any order, unknown keys skipped, defaults for the last five
// members) or the positional form of a journal. A change may also be in the full form that
// earlier versions wrote (`header_before` and `header_after` whole, as arrays of byte values);
// it is read into the compact one. The message says what was wrong, for the caller
// to report in its own terms.
tl::expected<Journal, std::string> read_journal(const json::Value& value);
// The same from JSON text; a key given twice is refused.
tl::expected<Journal, std::string> read_journal_text(std::string_view text);

// Hooks the journal into the generic record reader, so a stored record that holds a journal
// (the pending switch) reads it with the rules above. Found by argument-dependent lookup.
record::ReadFailure read_into(const json::Value& value, Journal& out, const record::ReadRules& rules);

}  // namespace velquor::codex_sessions
