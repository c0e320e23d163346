#include "infrastructure/profile_store/stored_record.hpp"

namespace velquor::profile_store {

record::ReadFailure read_into(const json::Value& value, StoredBox& out, const record::ReadRules& rules) {
  Stored record;
  if (auto failure = record::read_record_into(value, record, rules)) return failure;
  out = StoredBox(std::move(record));
  return std::nullopt;
}

// Copy construction already copies every member deeply (the box included); the named functions
// are what the use cases call, so a future shared member cannot slip in unnoticed.
Stored clone_stored(const Stored& record) { return Stored(record); }

Pending clone_pending(const Pending& pending) {
  Pending copy;
  copy.before = pending.before;
  copy.after = pending.after;
  copy.commit = StoredBox(clone_stored(*pending.commit));
  if (pending.sessions) copy.sessions = clone_journal(*pending.sessions);
  return copy;
}

codex_sessions::Journal clone_journal(const codex_sessions::Journal& journal) { return journal; }

}  // namespace velquor::profile_store

namespace velquor::record {
template <>
void Writer::value<profile_store::StoredBox>(const profile_store::StoredBox& box) {
  value(*box);
}
}  // namespace velquor::record
