// The file text of stored profile records: the exact bytes written, the reading rules, and
// records that must be refused whole.

#include "infrastructure/profile_store/stored_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velquor::profile_store {
namespace {

// The exact text of a default Stored: one member per line, two-space indent, members in table
// order, and a single closing newline.
constexpr std::string_view default_text =
    "{\n"
    "  \"generation\": 0,\n"
    "  \"key\": \"\",\n"
    "  \"model\": \"gpt-6-astra\",\n"
    "  \"site_note\": \"\",\n"
    "  \"original_note\": \"\",\n"
    "  \"original\": null,\n"
    "  \"applied\": null,\n"
    "  \"pending\": null,\n"
    "  \"has_saved_draft\": null,\n"
    "  \"advanced\": {},\n"
    "  \"codex_catalog\": null,\n"
    "  \"retired_desktop_targets\": []\n"
    "}\n";

// Reads the fixture whole in binary mode so its line endings are compared as they are. A file that
// cannot be opened gives an empty string, which the golden test refuses before comparing.
std::string fixture(std::string_view name) {
  std::ifstream in(std::string(VELQUOR_FIXTURES_DIR) + "/profile_store/" + std::string(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every member set, every kind of nested record, texts that need escapes or must stay raw.
Stored full_record() {
  Stored s;
  s.generation = 7;
  // A quote, a backslash, tab, newline, the control byte 0x01 and DEL, to exercise every escaping
  // rule at once.
  s.key = "sk-\"a\\b\"\t\n\x01\x7f";
  // The note starts with the three byte-order-mark bytes, which are kept inside a string although
  // the same bytes before the record are refused.
  s.site_note = "\xEF\xBB\xBF备注";
  // One file with text that has CRLF endings and one absent file whose text is nullopt.
  s.original = std::vector<RawFile>{
      RawFile{"/home/u/.codex/config.toml", std::string("\xEF\xBB\xBFmodel = \"x\"\r\n"), "abc:1:/p"},
      RawFile{"/home/u/.codex/auth.json", std::nullopt, "absent"}};
  AppliedFile applied;
  applied.before = (*s.original)[0];
  applied.after = RawFile{"/p", std::string("y"), "s"};
  applied.format = "toml";
  applied.changes.push_back(adapters::FieldChange{{"model"}, json::Value("x"), std::nullopt});
  s.applied = std::vector<AppliedFile>{applied};
  Pending pending;
  pending.after = {RawFile{"/p", "t", "s"}};
  // A default Pending already holds a commit record, so it can be written through directly; here
  // only its generation is set.
  pending.commit->generation = 8;
  codex_sessions::Journal journal;
  journal.home = "/home/u/.codex";
  journal.managed_threads = 1;
  journal.bindings = {"t1"};
  journal.binding_sources = {{"t1", "openai"}};
  journal.changes.push_back(codex_sessions::make_change("t1", "/r.jsonl", "openai", "{\n", "}\n"));
  pending.sessions = journal;
  s.pending = pending;
  s.has_saved_draft = true;
  // Saved as "b" then "a": written in key order, nested objects too.
  s.advanced["b"] = json::Value(json::Object{{"z", json::Value::from_u64(1)}, {"a", json::Value(json::Array{})}});
  s.advanced["a"] = json::Value(true);
  s.codex_catalog = "{}";
  // One retired target holding an absent file and no applied list.
  s.retired_desktop_targets.push_back(RetiredDesktopTargets{{RawFile{"/q", std::nullopt, "absent"}}, std::nullopt});
  return s;
}

// Every member has a default, so "{}" and the written default text both read back as Stored{}.
TEST(StoredText, DefaultRecordIsWrittenMemberByMemberInTableOrder) {
  EXPECT_EQ(*write_stored_text(Stored{}), default_text);
  auto empty = read_stored_text("{}");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, Stored{});
  EXPECT_EQ(*read_stored_text(default_text), Stored{});
}

// Checks all three directions: the writer matches the golden bytes, the reader rebuilds the
// record, and rewriting what was read gives the same bytes again.
TEST(StoredText, FullRecordMatchesItsGoldenTextAndReadsBackIdentical) {
  const Stored record = full_record();
  const std::string golden = fixture("full_record.json");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(*write_stored_text(record), golden);
  auto back = read_stored_text(golden);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, record);
  EXPECT_EQ(*write_stored_text(*back), golden);
}

// Records saved before journals were compact hold both header lines whole; they read into the
// same record.
TEST(StoredText, FullFormJournalReadsIntoTheCompactOne) {
  const std::string text = fixture("full_record_full_journal.json");
  // Guards against a fixture that has already been rewritten in compact form, which would make the
  // test pass without reading the full form.
  ASSERT_NE(text.find("\"header_before\": ["), std::string::npos);
  auto back = read_stored_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full_record());
}

TEST(StoredText, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  const std::string text = *write_stored_text(full_record());
  EXPECT_NE(text.find(R"("key": "sk-\"a\\b\"\t\n\u0001)" "\x7f\""), std::string::npos);
  // A leading U+FEFF stays as its three bytes inside the string.
  EXPECT_NE(text.find("\"site_note\": \"\xEF\xBB\xBF备注\""), std::string::npos);
  // The CR of the CRLF text is written escaped, so no raw CR appears. The text ends in exactly one
  // newline.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text[text.size() - 2], '\n');
}

// One accepted text: a name for the trace and a check run on the record that was read.
struct ReadCase {
  const char* name;
  std::string text;
  std::function<void(const Stored&)> check;
};

// A raw file with path and stamp but no text; the reader takes it as a file that does not exist.
const std::string raw_file = R"({"path": "/p", "stamp": "s"})";

TEST(StoredText, AcceptedRecords) {
  const std::vector<ReadCase> cases = {
      {"white space around", " \t\r\n{}\n\n", [](const Stored& s) { EXPECT_EQ(s, Stored{}); }},
      {"unknown member skipped whatever its value, also twice",
       R"({"later": {"x": [1]}, "later": null, "key": "k"})", [](const Stored& s) { EXPECT_EQ(s.key, "k"); }},
      {"undecided draft", R"({"has_saved_draft": null})", [](const Stored& s) { EXPECT_FALSE(s.has_saved_draft); }},
      {"largest generation", R"({"generation": 18446744073709551615})",
       [](const Stored& s) { EXPECT_EQ(s.generation, 18446744073709551615u); }},
      {"raw file without text is a missing file", R"({"original": [)" + raw_file + "]}",
       [](const Stored& s) { EXPECT_EQ((*s.original)[0], (RawFile{"/p", std::nullopt, "s"})); }},
      {"advanced keeps the later of two keys, inside values too",
       R"({"advanced": {"a": 1, "b": {"x": 1, "x": 2}, "a": 3}})",
       [](const Stored& s) {
         // In advanced, a repeated key keeps its later value, 3 rather than 1 and x = 2 inside
         // "b", while the same repeat on a record member is refused in RefusedRecords.
         EXPECT_EQ(s.advanced.at("a"), json::Value::from_u64(3));
         EXPECT_EQ(s.advanced.at("b"), json::Value(json::Object{{"x", json::Value::from_u64(2)}}));
       }},
      {"commit record takes the defaults",
       R"({"pending": {"before": [], "after": [], "commit": {"generation": 3}}})",
       [](const Stored& s) {
         // Members missing from the commit record take the same defaults as a top-level record.
         EXPECT_EQ(s.pending->commit->model, "gpt-6-astra");
         EXPECT_EQ(s.pending->commit->generation, 3u);
         EXPECT_FALSE(s.pending->sessions);
       }},
      {"field change by position, its value repeating a key",
       R"({"applied": [{"before": )" + raw_file + R"(, "after": )" + raw_file +
           R"(, "format": "json", "changes": [[["a", "b"], {"v": 1, "v": 2}, null], {"path": ["c"], "other": 1}]}]})",
       [](const Stored& s) {
         // The first change is given by position as path, before, after, with a null after read as
         // nullopt. The second is an object whose unknown member "other" is skipped.
         const auto& changes = (*s.applied)[0].changes;
         ASSERT_EQ(changes.size(), 2u);
         EXPECT_EQ(changes[0].path, (adapters::KeyPath{"a", "b"}));
         EXPECT_EQ(changes[0].before, json::Value(json::Object{{"v", json::Value::from_u64(2)}}));
         EXPECT_FALSE(changes[0].after);
         EXPECT_EQ(changes[1].path, adapters::KeyPath{"c"});
       }},
      {"journal by position with its defaults",
       R"({"pending": {"before": [], "after": [], "commit": {}, "sessions": ["/h", [], 2]}})",
       [](const Stored& s) {
         // A journal given by position fills home, changes and managed_threads in that order;
         // provider takes its default.
         EXPECT_EQ(s.pending->sessions->home, "/h");
         EXPECT_EQ(s.pending->sessions->managed_threads, 2u);
         EXPECT_EQ(s.pending->sessions->provider, "velq");
       }},
      {"127 levels of nesting", R"({"advanced": {"a": )" + std::string(125, '[') + std::string(125, ']') + "}}",
       [](const Stored& s) { EXPECT_EQ(s.advanced.size(), 1u); }},
  };
  // SCOPED_TRACE puts the case name on any failure, and a failed ASSERT ends the whole test, so
  // later cases are not run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = read_stored_text(c.text);
    ASSERT_TRUE(record) << record.error();
    c.check(*record);
  }
}

TEST(StoredText, RefusedRecords) {
  // An applied entry with both raw files but left open; each case adds the remaining members and
  // the closing brackets.
  const std::string applied_head = R"({"applied": [{"before": )" + raw_file + R"(, "after": )" + raw_file;
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Error texts are compared exactly. For nesting, the record and advanced are two levels, so 126
  // arrays make 128, one past the 127 that AcceptedRecords reads. A syntax error is reported even
  // when the text also repeats a member.
  const std::vector<Case> cases = {
      {"byte-order mark before the record", "\xEF\xBB\xBF{}", "invalid JSON: byte-order mark before the value"},
      {"something after the record", "{} {}", "invalid JSON: trailing characters after the value"},
      {"not an object", "[]", "the record is not an object"},
      {"empty text", "", "invalid JSON: empty text"},
      {"invalid UTF-8 in a text", "{\"key\": \"\xC3\x28\"}", "invalid JSON: invalid UTF-8"},
      {"null key", R"({"key": null})", "invalid type: null, expected a string"},
      {"null model", R"({"model": null})", "invalid type: null, expected a string"},
      {"null advanced", R"({"advanced": null})", "invalid type: null, expected a map"},
      {"null retired targets", R"({"retired_desktop_targets": null})", "invalid type: null, expected a sequence"},
      {"negative generation", R"({"generation": -1})", "invalid number"},
      {"fractional generation", R"({"generation": 1.0})", "invalid number"},
      {"exponent generation", R"({"generation": 1e3})", "invalid number"},
      {"generation above 64 bits", R"({"generation": 18446744073709551616})", "invalid number"},
      {"generation as text", R"({"generation": "1"})", "invalid type: string \"1\", expected u64"},
      {"draft flag as text", R"({"has_saved_draft": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {"raw file without stamp", R"({"original": [{"path": "/p", "text": "t"}]})", "missing field `stamp`"},
      {"raw file without path", R"({"original": [{"text": "t", "stamp": "s"}]})", "missing field `path`"},
      {"raw file with null stamp", R"({"original": [{"path": "/p", "stamp": null}]})", "invalid type: null, expected a string"},
      {"raw file by position", R"({"original": [["/p", null, "s"]]})", "invalid type: sequence, expected struct RawFile"},
      {"applied file without format", applied_head + R"(, "changes": []}]})", "missing field `format`"},
      {"applied file without changes", applied_head + R"(, "format": "json"}]})", "missing field `changes`"},
      {"field change without path", applied_head + R"(, "format": "json", "changes": [{"before": 1}]}]})", "missing field `path`"},
      {"field change path given twice",
       applied_head + R"(, "format": "json", "changes": [{"path": ["a"], "path": ["b"]}]}]})", "duplicate field `path`"},
      {"pending without commit", R"({"pending": {"before": [], "after": []}})", "missing field `commit`"},
      {"pending without after", R"({"pending": {"before": [], "commit": {}}})", "missing field `after`"},
      {"pending with null commit", R"({"pending": {"before": [], "after": [], "commit": null}})", "invalid type: null, expected struct Stored"},
      {"commit record invalid", R"({"pending": {"before": [], "after": [], "commit": {"key": 1}}})", "invalid type: number, expected a string"},
      {"key twice", R"({"key": "a", "key": "b"})", "duplicate field `key`"},
      {"key twice in a broken text", R"({"key": "a", "key": "b")", "invalid JSON: ',' or '}' expected"},
      {"the first member twice in the text is named",
       R"({"pending": {"before": [], "after": [], "commit": {"model": "a"}, "commit": {"key": "a", "key": "b"}}})",
       "duplicate field `commit`"},
      {"member twice in a commit record",
       R"({"pending": {"before": [], "after": [], "commit": {"model": "a", "model": "b"}}})", "duplicate field `model`"},
      {"member twice in a raw file", R"({"original": [{"path": "/p", "stamp": "s", "stamp": "t"}]})", "duplicate field `stamp`"},
      {"journal home twice",
       R"({"pending": {"before": [], "after": [], "commit": {}, "sessions": {"home": "/a", "home": "/b", "changes": [], "managed_threads": 0}}})", "duplicate field `home`"},
      {"journal without home", R"({"pending": {"before": [], "after": [], "commit": {}, "sessions": {"changes": [], "managed_threads": 0}}})", "missing field `home`"},
      {"retired targets without original", R"({"retired_desktop_targets": [{"applied": null}]})", "missing field `original`"},
      {"128 levels of nesting", R"({"advanced": {"a": )" + std::string(126, '[') + std::string(126, ']') + "}}", "invalid JSON: nesting too deep"},
  };
  // The case name is streamed into each assertion, and ASSERT_FALSE stops at the first text that
  // reads successfully.
  for (const auto& [name, text, error] : cases) {
    auto record = read_stored_text(text);
    ASSERT_FALSE(record) << name;
    EXPECT_EQ(record.error(), error) << name;
  }
}

TEST(StoredText, ExtraMemberIsDroppedByTheNextWrite) {
  // An unknown member is skipped on reading, so the record keeps nothing of it and the next write
  // drops it.
  auto record = read_stored_text(R"({"from_a_later_version": [1, 2], "model": "m"})");
  ASSERT_TRUE(record);
  const std::string text = *write_stored_text(*record);
  EXPECT_EQ(text.find("from_a_later_version"), std::string::npos);
  EXPECT_NE(text.find(R"("model": "m")"), std::string::npos);
}

TEST(StoredText, RecordsThatCouldNotBeReadBackAreNotWritten) {
  // The writer refuses any record whose text the reader would refuse, and reports the same error
  // for every such reason.
  const AppError cannot_make = make_app_error("PROFILE_STORE", "无法保存配置数据。", true);
  Stored bad_path;
  // 0xFF is never valid UTF-8, so this path would fail the reader's UTF-8 check.
  bad_path.original = std::vector<RawFile>{RawFile{"/home/\xFF/config.json", std::nullopt, "absent"}};
  EXPECT_EQ(write_stored_text(bad_path).error(), cannot_make);

  Stored bad_home;
  bad_home.pending = Pending{};
  bad_home.pending->sessions = codex_sessions::Journal{};
  // 0xC0 at the end of the text starts a sequence that never finishes.
  bad_home.pending->sessions->home = "/h\xC0";
  EXPECT_EQ(write_stored_text(bad_home).error(), cannot_make);

  // Nesting that the reader would refuse: 126 arrays inside "advanced" inside the record.
  json::Value deep = json::Value(json::Array{});
  // Wrapping the empty array 125 times gives 126 arrays. With advanced and the record that is 128
  // levels, one more than the reader takes.
  for (int i = 0; i < 125; ++i) deep = json::Value(json::Array{deep});
  Stored too_deep;
  too_deep.advanced["a"] = deep;
  EXPECT_EQ(write_stored_text(too_deep).error(), cannot_make);
  // Taking off one array leaves 127 levels, which is written and read back.
  too_deep.advanced["a"] = deep.as_array()[0];
  auto text = write_stored_text(too_deep);
  ASSERT_TRUE(text);
  EXPECT_TRUE(read_stored_text(*text));
}

// The text is made in one buffer reserved up front; a buffer that had to grow would leave
// unwiped pieces of the record, the key among them, in freed memory.
TEST(StoredText, TheReservedRoomHoldsTheWholeText) {
  Stored escapes;
  escapes.key = std::string(300, '\x01');
  // A control-byte map key, 50 quotes that each double, and 50 bytes of 0x1f that each become six
  // bytes.
  escapes.advanced["\x02"] = json::Value(json::Object{{std::string(50, '"'), json::Value(std::string(50, '\x1f'))}});
  json::Value deep = json::Value(json::Array{json::Value::number("-1.5e-300")});
  // 121 nested arrays, each of them also holding a null.
  for (int i = 0; i < 120; ++i) deep = json::Value(json::Array{deep, json::Value()});
  Stored nested;
  nested.advanced["a"] = deep;
  Stored bytes;
  bytes.pending = Pending{};
  bytes.pending->sessions = codex_sessions::Journal{};
  bytes.pending->sessions->changes.push_back(
      codex_sessions::make_change("t", "/r", "p", std::string(200, '\xff'), std::string(200, '\0')));
  for (const Stored& record : {Stored{}, full_record(), escapes, nested, bytes}) {
    const std::string text = *write_stored_text(record);
    // stored_text_room is the size reserved up front, so each written text must fit in it.
    EXPECT_LE(text.size(), stored_text_room(record));
  }
}

TEST(StoredText, ClonesShareNothing) {
  const Stored record = full_record();
  // clone_stored must copy deeply: changing the commit key and the journal home of the copy leaves
  // the original as it was.
  Stored copy = clone_stored(record);
  EXPECT_EQ(copy, record);
  copy.pending->commit->key = "changed";
  copy.pending->sessions->home = "/elsewhere";
  EXPECT_EQ(record.pending->commit->key, "");
  EXPECT_EQ(record.pending->sessions->home, "/home/u/.codex");
  Pending pending = clone_pending(*record.pending);
  EXPECT_EQ(pending, *record.pending);
  // The commit record of the cloned Pending is a separate object, not shared with the source.
  EXPECT_NE(&*pending.commit, &*record.pending->commit);
}

}  // namespace
}  // namespace velquor::profile_store
