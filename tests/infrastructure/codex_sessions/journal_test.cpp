#include "infrastructure/codex_sessions/journal.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/json/reader.hpp"
#include "core/record/writer.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"

namespace velquor::codex_sessions {
namespace {

Journal sample_journal() {
  Journal journal;
  journal.home = "/home/u/.codex";
  journal.changes.push_back(Change{"t1", "sessions/a.jsonl", "openai", to_bytes("{\"a\":1}\n"), to_bytes("{\"a\":2}\n")});
  journal.managed_threads = 2;
  journal.bindings = {"t1"};
  journal.provider = "velq";
  // Inserted out of order: the written form must follow byte order of the keys.
  journal.previous_bindings = {{"t9", "v"}, {"t10", "velquor"}};
  journal.binding_sources = {{"t1", "openai"}};
  return journal;
}

TEST(SessionJournal, CompactFormIsExact) {
  const auto text = write_journal_compact(sample_journal());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"home":"/home/u/.codex","changes":[{"id":"t1","path":"sessions/a.jsonl","provider_before":"openai",)"
            R"("header_before":[123,34,97,34,58,49,125,10],"header_after":[123,34,97,34,58,50,125,10]}],)"
            R"("managed_threads":2,"bindings":["t1"],"provider":"velq",)"
            R"("previous_bindings":{"t10":"velquor","t9":"v"},"binding_sources":{"t1":"openai"}})");
}

TEST(SessionJournal, BothWrittenFormsReadBackIdentical) {
  Journal journal = sample_journal();
  // A header with every byte value survives the number-array form.
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  journal.changes.push_back(Change{"t2", "b", "custom", to_bytes(all_bytes), to_bytes(all_bytes)});
  for (const std::string& text : {write_journal_compact(journal).value(), record::to_pretty_json(journal)}) {
    auto read = read_journal_text(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, journal);
  }
}

TEST(SessionJournal, ReaderDefaultsAndRefusals) {
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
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
      {R"(["/h",[],0,[],"v",{},{},"extra"])", false},
      {R"(["/h",[["t","p","o",[10]]],1])", false},
      {R"("journal")", false},
  };
  for (const Case& c : cases) {
    auto read = read_journal_text(c.text);
    EXPECT_EQ(read.has_value(), c.reads) << c.text;
  }

  auto defaults = read_journal_text(R"({"managed_threads":3,"changes":[],"home":"/h"})").value();
  EXPECT_EQ(defaults.provider, "velq");
  EXPECT_EQ(defaults.managed_threads, 3u);
  EXPECT_TRUE(defaults.bindings.empty() && defaults.previous_bindings.empty() && defaults.binding_sources.empty());
  EXPECT_FALSE(has_work(defaults));

  auto positional = read_journal_text(R"(["/h",[["t","p","o",[10],[10]]],1,["t"],"v",{},{"t":"o"}])").value();
  EXPECT_EQ(positional.provider, "v");
  ASSERT_EQ(positional.changes.size(), 1u);
  EXPECT_EQ(positional.changes[0].header_before, Bytes{10});
  EXPECT_EQ(positional.binding_sources.at("t"), "o");
  EXPECT_TRUE(has_work(positional));
}

TEST(SessionJournal, PathThatIsNotUnicodeCannotBeWritten) {
  Journal journal = sample_journal();
  journal.changes[0].path = "sessions/\xff.jsonl";
  EXPECT_FALSE(is_unicode(journal));
  auto written = write_journal_compact(journal);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), session_error(SessionFailure::conflict));
  EXPECT_EQ(written.error().code, "CODEX_SESSION_SWITCH");
  EXPECT_TRUE(written.error().retryable);
}

// A stored record that embeds a journal reads it through the generic record reader.
struct Holder {
  std::optional<Journal> sessions;
};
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

  auto missing = record::read_record<Holder>(json::read(R"({"sessions":{"home":"/h"}})").value(), record::stored_rules);
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace velquor::codex_sessions
