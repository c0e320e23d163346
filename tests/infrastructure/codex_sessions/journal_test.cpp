/*
 * Checks the journal's written forms and its reader. write_journal_compact gives an exact compact
 * text: for each change it keeps only the header's length, two hashes and the byte range that
 * differs. read_journal_text reads that form, the pretty record form, a full form with whole
 * header lines as byte arrays, and a positional array form, and it refuses malformed or
 * inconsistent input. make_change builds the changes compared throughout, and the last test reads
 * a journal embedded in a generic stored record.
 */
#include "infrastructure/codex_sessions/journal.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/json/reader.hpp"
#include "core/sha256_hex.hpp"
#include "core/record/writer.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"

namespace velquor::codex_sessions {
namespace {

// Fills every member so the exact-text and round-trip tests cover each key; sqlite_home stays
// empty and is written as an empty string.
Journal sample_journal() {
  Journal journal;
  journal.home = "/home/u/.codex";
  journal.changes.push_back(make_change("t1", "sessions/a.jsonl", "openai", "{\"a\":1}\n", "{\"a\":2}\n"));
  journal.managed_threads = 2;
  journal.bindings = {"t1"};
  journal.provider = "velq";
  // Inserted out of order: the written form must follow byte order of the keys.
  journal.previous_bindings = {{"t9", "v"}, {"t10", "velquor"}};
  journal.binding_sources = {{"t1", "openai"}};
  return journal;
}

// The two 8-byte headers differ only at offset 5, where the digit 1 (byte 0x31) becomes 2 (0x32).
// So the change keeps header_length 8, range_offset 5 and one-byte hex ranges. Keys come in a
// fixed order, and the maps follow byte order, which puts t10 before t9.
TEST(SessionJournal, CompactFormIsExact) {
  const auto text = write_journal_compact(sample_journal());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"home":"/home/u/.codex","changes":[{"id":"t1","path":"sessions/a.jsonl","provider_before":"openai",)"
            R"("header_length":8,"header_sha256_before":")" + sha256_hex("{\"a\":1}\n") +
                R"(","header_sha256_after":")" + sha256_hex("{\"a\":2}\n") +
                R"(","range_offset":5,"range_before":"31","range_after":"32"}],)"
            R"("managed_threads":2,"bindings":["t1"],"provider":"velq",)"
            R"("previous_bindings":{"t10":"velquor","t9":"v"},"binding_sources":{"t1":"openai"},"sqlite_home":""})");
}

// The journal does not grow with the header: a change holds the range that differs, not the line.
TEST(SessionJournal, ChangeKeepsOnlyTheDifferingRange) {
  // The quoted provider is replaced by an 8-byte value padded with two spaces, so the header keeps
  // its length.
  const std::string before = "{\"payload\":{\"model_provider\":\"openai\"" + std::string(16000, 'x') + "}}\n";
  std::string after = before;
  after.replace(before.find("\"openai\""), 8, "\"velq\"  ");
  const Change change = make_change("t", "p", "openai", before, after);
  EXPECT_EQ(change.header_length, before.size());
  // The opening quote matches, so the range starts at the o of openai. It ends at the closing
  // quote, the last byte that differs, giving the 7 bytes openai plus quote against velq, quote
  // and two spaces.
  EXPECT_EQ(change.range_offset, before.find("openai"));
  EXPECT_EQ(range_bytes(change, HeaderVersion::before), "openai\"");
  EXPECT_EQ(range_bytes(change, HeaderVersion::after), "velq\"  ");
  Journal journal;
  journal.home = "/h";
  journal.changes = {change};
  journal.managed_threads = 1;
  // A 16,000-byte header still writes to under 500 bytes, since only the range and the hashes are
  // kept.
  EXPECT_LT(write_journal_compact(journal).value().size(), 500u);

  // Identical lines give equal hashes and an empty range on both sides.
  const Change same = make_change("t", "p", "openai", before, before);
  EXPECT_EQ(same.header_sha256_before, same.header_sha256_after);
  EXPECT_TRUE(same.range_before.empty() && same.range_after.empty());
  // is_header_version tells from a line and its hash which side of the change the line is; each
  // line matches its own version only.
  for (const HeaderVersion version : {HeaderVersion::before, HeaderVersion::after}) {
    EXPECT_EQ(is_header_version(change, before, sha256_hex(before), version), version == HeaderVersion::before);
    EXPECT_EQ(is_header_version(change, after, sha256_hex(after), version), version == HeaderVersion::after);
  }
}

TEST(SessionJournal, BothWrittenFormsReadBackIdentical) {
  Journal journal = sample_journal();
  // Bytes that split a UTF-8 sequence survive the hexadecimal form.
  std::string all_bytes;
  // Every byte value 0 to 255 in order, against the same bytes reversed. Position i holds i
  // against 255 - i, which never match, so the whole 256-byte line is the differing range.
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  std::string reversed(all_bytes.rbegin(), all_bytes.rend());
  journal.changes.push_back(make_change("t2", "b", "custom", all_bytes, reversed));
  journal.sqlite_home = "/var/lib/codex-db";
  // Each form must read back equal to the journal, sqlite_home included.
  for (const std::string& text : {write_journal_compact(journal).value(), record::to_pretty_json(journal)}) {
    auto read = read_journal_text(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, journal);
  }
}

// A journal stored by an earlier version holds both header lines whole, as arrays of byte values.
TEST(SessionJournal, FullFormReadsIntoTheCompactOne) {
  const std::string full =
      R"({"home":"/h","managed_threads":1,"changes":[{"id":"t1","path":"sessions/a.jsonl","provider_before":"openai",)"
      R"("header_before":[123,34,97,34,58,49,125,10],"header_after":[123,34,97,34,58,50,125,10]}]})";
  // The full form's byte arrays hold the same two lines make_change is given below, so reading
  // turns them into the same length, hashes and range.
  auto read = read_journal_text(full);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->changes.size(), 1u);
  EXPECT_EQ(read->changes[0], make_change("t1", "sessions/a.jsonl", "openai", "{\"a\":1}\n", "{\"a\":2}\n"));
  // Positional form: home, then the changes as arrays of id, path, provider before and the two
  // header lines, then managed_threads; [10] is a line holding only a line feed.
  auto positional = read_journal_text(R"(["/h",[["t","p","o",[10],[10]]],1])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->changes.at(0), make_change("t", "p", "o", "\n", "\n"));
}

TEST(SessionJournal, ReaderDefaultsAndRefusals) {
  const std::string hash = sha256_hex("x");
  // Wraps the given range fields into an otherwise valid journal with a single change.
  auto compact = [&](const std::string& fields) {
    return R"({"home":"/h","managed_threads":1,"changes":[{"id":"t","path":"p","provider_before":"o",)" + fields + "}]}";
  };
  struct Case {
    std::string text;
    bool reads;
  };
  // In the first case a 2-byte range at offset 1 ends at 3, inside the 4-byte header. With
  // header_length 2 the same range passes the end and is refused.
  const Case cases[] = {
      {compact(R"("header_length":4,"header_sha256_before":")" + hash + R"(","header_sha256_after":")" + hash +
               R"(","range_offset":1,"range_before":"00ff","range_after":"ff00")"), true},
      // A range outside the header, ranges of different lengths, a hash or bytes in another form.
      {compact(R"("header_length":2,"header_sha256_before":")" + hash + R"(","header_sha256_after":")" + hash +
               R"(","range_offset":1,"range_before":"00ff","range_after":"ff00")"), false},
      {compact(R"("header_length":4,"header_sha256_before":")" + hash + R"(","header_sha256_after":")" + hash +
               R"(","range_offset":1,"range_before":"00","range_after":"ff00")"), false},
      {compact(R"("header_length":4,"header_sha256_before":"ab","header_sha256_after":")" + hash +
               R"(","range_offset":1,"range_before":"00","range_after":"ff")"), false},
      {compact(R"("header_length":4,"header_sha256_before":")" + hash + R"(","header_sha256_after":")" + hash +
               R"(","range_offset":1,"range_before":"0G","range_after":"ff")"), false},
      {compact(R"("header_length":4,"header_sha256_before":")" + hash + R"(","header_sha256_after":")" + hash +
               R"(","range_offset":1,"range_before":"00")"), false},
      // Full lines of different lengths never came from a plan.
      {R"({"home":"/h","changes":[{"id":"t","path":"p","provider_before":"o","header_before":[1,10],"header_after":[10]}],"managed_threads":0})", false},
      {R"({"managed_threads":0,"changes":[],"home":"/h","extra":{"ignored":true}})", true},
      {R"({"home":"/h","changes":[]})", false},
      {R"({"home":"/h","changes":[],"managed_threads":-1})", false},
      {R"({"home":"/h","home":"/g","changes":[],"managed_threads":0})", false},
      {R"({"home":"/h","changes":[{"id":"t","path":"p","provider_before":"o","header_before":[256],"header_after":[0]}],"managed_threads":0})", false},
      {R"({"home":"/h","changes":[{"id":"t","path":"p","provider_before":"o","header_before":[1.0],"header_after":[0]}],"managed_threads":0})", false},
      {R"({"home":"/h","changes":[{"id":"t","path":"p","provider_before":"o","header_before":[]}],"managed_threads":0})", false},
      {R"(["/h",[],0])", true},
      {R"(["/h",[["t","p","o",[10],[10]]],1,["t"],"v",{},{"t":"o"}])", true},
      {R"(["/h",[]])", false},
      {R"(["/h",[],0,[],"v",{},{},"/db"])", true},
      {R"(["/h",[],0,[],"v",{},{},"/db","extra"])", false},
      {R"(["/h",[],0,[],"v",{},{},7])", false},
      {R"(["/h",[["t","p","o",[10]]],1])", false},
      {R"("journal")", false},
  };
  // Only whether reading succeeds is checked; the text is printed to name a failing case.
  for (const Case& c : cases) {
    auto read = read_journal_text(c.text);
    EXPECT_EQ(read.has_value(), c.reads) << c.text;
  }

  // managed_threads can't be absent (a case above is refused without it), but the later members
  // can: provider then defaults to velq and the collections to empty.
  auto defaults = read_journal_text(R"({"managed_threads":3,"changes":[],"home":"/h"})").value();
  EXPECT_EQ(defaults.provider, "velq");
  EXPECT_EQ(defaults.managed_threads, 3u);
  EXPECT_TRUE(defaults.bindings.empty() && defaults.previous_bindings.empty() && defaults.binding_sources.empty());
  EXPECT_EQ(defaults.sqlite_home, "");  // a journal from before the member: the index is in the home
  // With no change and no binding, the journal has no work.
  EXPECT_FALSE(has_work(defaults));

  // After managed_threads the positional elements are bindings, provider, previous_bindings and
  // binding_sources, in that order. The change's hash is computed from its line-feed header.
  auto positional = read_journal_text(R"(["/h",[["t","p","o",[10],[10]]],1,["t"],"v",{},{"t":"o"}])").value();
  EXPECT_EQ(positional.provider, "v");
  ASSERT_EQ(positional.changes.size(), 1u);
  EXPECT_EQ(positional.changes[0].header_sha256_before, sha256_hex("\n"));
  EXPECT_EQ(positional.binding_sources.at("t"), "o");
  EXPECT_TRUE(has_work(positional));
}

TEST(SessionJournal, PathThatIsNotUnicodeCannotBeWritten) {
  Journal journal = sample_journal();
  // Byte 0xff never occurs in valid UTF-8, so is_unicode rejects a journal whose sqlite_home or
  // change path holds it.
  journal.sqlite_home = "/db/\xff";
  EXPECT_FALSE(is_unicode(journal));
  journal.sqlite_home.clear();
  journal.changes[0].path = "sessions/\xff.jsonl";
  EXPECT_FALSE(is_unicode(journal));
  // Writing refuses such a journal with the switch's conflict error, which is marked retryable.
  auto written = write_journal_compact(journal);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), session_error(SessionFailure::conflict));
  EXPECT_EQ(written.error().code, "CODEX_SESSION_SWITCH");
  EXPECT_TRUE(written.error().retryable);
}

// A stored record that embeds a journal reads it through the generic record reader.
struct Holder {
  // With or_default, a record lacking this member reads as having no journal.
  std::optional<Journal> sessions;
};
// Describes Holder to the generic record reader and writer, with sessions defaulting when absent.
constexpr auto describe(record::Tag<Holder>) {
  return record::describe_record<Holder>("Holder", record::field("sessions", &Holder::sessions).or_default());
}

TEST(SessionJournal, EmbeddedInAStoredRecord) {
  Holder holder{sample_journal()};
  const std::string text = record::to_pretty_json(holder);
  auto value = json::read(text);
  ASSERT_TRUE(value);
  auto read = record::read_record<Holder>(*value, record::stored_rules);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->sessions, holder.sessions);

  // An embedded journal without changes and managed_threads fails the whole record instead of
  // being defaulted away.
  auto missing = record::read_record<Holder>(json::read(R"({"sessions":{"home":"/h"}})").value(), record::stored_rules);
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace velquor::codex_sessions
