// Request texts with their exact reader messages, read through the generic record reader.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/enumerations.hpp"
#include "core/json/reader.hpp"
#include "desktop/contract/request.hpp"

namespace velquor::contract {
namespace {

// Test-only records that carry every kind of field a payload can have.
struct TestPatch {
  std::optional<bool> flag;
  // Both optionals stay empty whether the key is absent or null.
  std::optional<std::string> label;
};
// Maps JSON keys to members; this field order is also the position order of the array form, as the
// [null,"l"] patch in the positional test shows.
constexpr auto describe(record::Tag<TestPatch>) {
  return record::describe_record<TestPatch>("TestPatch", record::field("flag", &TestPatch::flag),
                                            record::field("label", &TestPatch::label));
}

struct TestRecord {
  // Covers every kind of field: enumerations, strings, an optional string, an unsigned count, a
  // bool, a nested record and an optional free-form object.
  AgentId agent_id{};
  std::string revision;
  std::optional<std::string> key;
  std::uint64_t expected_generation = 0;
  bool activate = false;
  ProfileKind kind{};
  TestPatch patch;
  std::optional<json::Object> advanced;
};
constexpr auto describe(record::Tag<TestRecord>) {
  // In the array form the payload lists values in this order, from agentId through advanced.
  return record::describe_record<TestRecord>(
      "TestRecord", record::field("agentId", &TestRecord::agent_id), record::field("revision", &TestRecord::revision),
      record::field("key", &TestRecord::key), record::field("expectedGeneration", &TestRecord::expected_generation),
      record::field("activate", &TestRecord::activate), record::field("kind", &TestRecord::kind),
      record::field("patch", &TestRecord::patch), record::field("advanced", &TestRecord::advanced));
}

struct TestPair {
  std::string source_id;
  std::string expected_content_hash;
};
// A two-string record that the request fixture lines can name as their payload type.
constexpr auto describe(record::Tag<TestPair>) {
  return record::describe_record<TestPair>("TestPair", record::field("sourceId", &TestPair::source_id),
                                           record::field("expectedContentHash", &TestPair::expected_content_hash));
}

struct TestSingle {
  std::uint64_t expected_generation = 0;
};
// A one-field record, for cases with a single unsigned value.
constexpr auto describe(record::Tag<TestSingle>) {
  return record::describe_record<TestSingle>("TestSingle",
                                             record::field("expectedGeneration", &TestSingle::expected_generation));
}

// "ok", "ok requestId=<id>", or the reader's message.
template <typename P>
std::string outcome(const json::Value& request) {
  // On failure the reader's message is returned verbatim, so the fixture can compare it character
  // for character.
  auto read = read_request<P>(request);
  if (!read) return read.error();
  return "ok requestId=" + read->request_id;
}

using Reader = std::function<std::string(const json::Value&)>;
// Keyed by the payload type named in the first column of each fixture line.
const std::map<std::string, Reader> readers = {
    {"Empty", outcome<Empty>},
    {"TestRecord", outcome<TestRecord>},
    {"TestPair", outcome<TestPair>},
    {"TestSingle", outcome<TestSingle>},
};

struct Case {
  // Number of the line in the file, for SCOPED_TRACE.
  int line;
  std::string payload_type;
  std::string text;
  std::string expected;
};

std::vector<Case> load_cases(const std::string& name) {
  // Reads tab-separated rows of payload type, JSON text and expected outcome.
  std::ifstream file(VELQUOR_FIXTURES_DIR "/contract/" + name);
  std::vector<Case> cases;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    // Blank and # lines are skipped but still counted, so the line number in a trace matches the
    // file.
    if (line.empty() || line[0] == '#') continue;
    auto first = line.find('\t');
    auto second = line.find('\t', first + 1);
    cases.push_back({number, line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
  }
  return cases;
}

TEST(RequestReader, FixtureCasesGiveTheirExactMessages) {
  auto cases = load_cases("request_cases.tsv");
  // A file that cannot be opened yields no cases, so this bound keeps the test from passing with
  // nothing checked.
  ASSERT_GT(cases.size(), 20u) << "fixture not found or empty";
  for (const auto& c : cases) {
    SCOPED_TRACE("fixture line " + std::to_string(c.line) + ": " + c.text);
    auto value = json::read(c.text);
    ASSERT_TRUE(value) << "fixture text is not JSON";
    auto reader = readers.find(c.payload_type);
    ASSERT_NE(reader, readers.end()) << c.payload_type;
    std::string got = reader->second(*value);
    if (c.expected == "ok") {
      // "ok" rows only check the prefix, since outcome appends the request id.
      EXPECT_EQ(got.rfind("ok", 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

// The payload records themselves, each read the way the request reader reads its `payload`.
template <typename P>
std::string payload_outcome(const json::Value& payload) {
  auto read = record::read_record<P>(payload, record::contract_rules);
  return read ? std::string("ok") : read.error();
}

// Every real payload record that payload_cases.tsv can name, each read on its own.
const std::map<std::string, Reader> payload_readers = {
    {"Empty", payload_outcome<Empty>},
    {"SaveSiteKey", payload_outcome<SaveSiteKey>},
    {"CredentialGeneration", payload_outcome<CredentialGeneration>},
    {"ReadPreview", payload_outcome<ReadPreview>},
    {"ChooseSource", payload_outcome<ChooseSource>},
    {"SourceRequest", payload_outcome<SourceRequest>},
    {"UpdateSettings", payload_outcome<UpdateSettings>},
    {"ProbeRequest", payload_outcome<ProbeRequest>},
    {"ProfileRequest", payload_outcome<ProfileRequest>},
    {"SwitchProfile", payload_outcome<SwitchProfile>},
    {"NoteProfile", payload_outcome<NoteProfile>},
    {"TestProfile", payload_outcome<TestProfile>},
    {"SaveProfile", payload_outcome<SaveProfile>},
    {"ExternalLink", payload_outcome<ExternalLink>},
    {"WebLink", payload_outcome<WebLink>},
    {"DownloadRequest", payload_outcome<DownloadRequest>},
    {"LaunchRequest", payload_outcome<LaunchRequest>},
    {"AgentRequest", payload_outcome<AgentRequest>},
    {"InstallRequest", payload_outcome<InstallRequest>},
};

TEST(PayloadReader, FixtureCasesGiveTheirExactMessages) {
  auto cases = load_cases("payload_cases.tsv");
  ASSERT_GT(cases.size(), 20u) << "fixture not found or empty";
  for (const auto& c : cases) {
    SCOPED_TRACE("fixture line " + std::to_string(c.line) + ": " + c.payload_type + " " + c.text);
    auto value = json::read(c.text);
    ASSERT_TRUE(value) << "fixture text is not JSON";
    auto reader = payload_readers.find(c.payload_type);
    ASSERT_NE(reader, payload_readers.end()) << c.payload_type;
    // Here even "ok" must match exactly, since payload_outcome returns just "ok".
    EXPECT_EQ(reader->second(*value), c.expected);
  }
}

TEST(PayloadReader, SaveProfileAdvancedKeepsEveryValueAsSent) {
  auto value = json::read(R"({"agentId":"codex","revision":"r","model":"m","activate":true,)"
                          R"("advanced":{"zeta":0.10,"alpha":123456789012345678901234567890,"n":null,"b":false,)"
                          R"("s":"x","a":[1],"o":{"k":1}}})");
  ASSERT_TRUE(value);
  // The advanced object keeps each number's text as sent ("0.10", not 0.1, and the 30-digit
  // integer exactly), keeps all seven values including null, and iterates in key order, so "a"
  // comes first.
  auto read = record::read_record<SaveProfile>(*value);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->advanced);
  EXPECT_EQ(read->advanced->begin()->first, "a");
  EXPECT_EQ(read->advanced->at("zeta").number_text(), "0.10");
  EXPECT_EQ(read->advanced->at("alpha").number_text(), "123456789012345678901234567890");
  EXPECT_EQ(read->advanced->size(), 7u);
  // A key that was never sent leaves the optional empty.
  EXPECT_FALSE(read->key);
}

TEST(RequestReader, KeyedAndPositionalFormsReadTheSameRecord) {
  // In the keyed form an enumeration may be written as an object {"name": null}; in the positional
  // form it is a string and the nested patch is an array [flag, label].
  auto keyed = json::read(
      R"({"requestId":"id","payload":{"agentId":{"workbuddy":null},"revision":" r ","key":"k",)"
      R"("expectedGeneration":42,"activate":true,"kind":"original","patch":{"label":"l","flag":null},)"
      R"("advanced":{"zeta":0.10,"alpha":123456789012345678901234567890,"nested":{"b":[1,null],"a":"x"}}}})");
  auto positional = json::read(
      R"(["id",["workbuddy"," r ","k",42,true,{"original":null},[null,"l"],)"
      R"({"zeta":0.10,"alpha":123456789012345678901234567890,"nested":{"b":[1,null],"a":"x"}}]])");
  ASSERT_TRUE(keyed && positional);
  for (const auto* value : {&*keyed, &*positional}) {
    auto read = read_request<TestRecord>(*value);
    ASSERT_TRUE(read) << read.error();
    const TestRecord& p = read->payload;
    EXPECT_EQ(read->request_id, "id");
    EXPECT_EQ(p.agent_id, AgentId::workbuddy);
    EXPECT_EQ(p.revision, " r ");  // texts arrive as sent
    EXPECT_EQ(p.key, "k");
    EXPECT_EQ(p.expected_generation, 42u);
    EXPECT_TRUE(p.activate);
    EXPECT_EQ(p.kind, ProfileKind::original);
    EXPECT_EQ(p.patch.flag, std::nullopt);
    EXPECT_EQ(p.patch.label, "l");
    ASSERT_TRUE(p.advanced);
    std::vector<std::string> keys;
    for (const auto& [k, v] : *p.advanced) keys.push_back(k);
    // Object keys come back sorted, whatever order they were sent in.
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "nested", "zeta"}));
    EXPECT_EQ(p.advanced->at("zeta").number_text(), "0.10");
    EXPECT_EQ(p.advanced->at("alpha").number_text(), "123456789012345678901234567890");
  }
}

// Absent and null optionals read alike, but an empty object for advanced gives a present, empty
// map rather than no map.
TEST(RequestReader, AbsentAndNullOptionalsAreAlikeAndAnEmptyMapIsGiven) {
  auto absent = json::read(R"({"agentId":"codex","revision":"r","expectedGeneration":0,"activate":false,)"
                           R"("kind":"site","patch":{}})");
  auto nulls = json::read(R"({"agentId":"codex","revision":"r","key":null,"expectedGeneration":0,"activate":false,)"
                          R"("kind":"site","patch":{"flag":null,"label":null},"advanced":null})");
  auto empty_map = json::read(R"({"agentId":"codex","revision":"r","expectedGeneration":0,"activate":false,)"
                              R"("kind":"site","patch":{},"advanced":{}})");
  ASSERT_TRUE(absent && nulls && empty_map);
  for (const auto* value : {&*absent, &*nulls}) {
    auto read = record::read_record<TestRecord>(*value);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->key);
    EXPECT_FALSE(read->advanced);
    EXPECT_FALSE(read->patch.flag);
  }
  auto read = record::read_record<TestRecord>(*empty_map);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->advanced);
  EXPECT_TRUE(read->advanced->empty());
}

struct EnumCase {
  std::string text;
  std::function<std::string(const json::Value&)> read;
  std::string expected;
};

// read_into returns a message only on failure; on success the value is written back through
// enum_text, to check that it round-trips.
template <typename E>
std::string read_enum_text(const json::Value& value) {
  E out{};
  if (auto failure = record::read_into(value, out, record::contract_rules)) return *failure;
  return "ok " + std::string(record::enum_text(out));
}

TEST(EnumerationReader, EveryInputSetNamesItsTextsInOrder) {
  // Messages list the accepted texts in order: "`a` or `b`" for two, "one of" for three or more.
  // Hyphenated texts must match exactly, so the underscore spelling is refused, and the object
  // form {"name": null} is accepted too.
  const std::vector<EnumCase> cases = {
      {R"("deepseek_harness")", read_enum_text<AgentId>, "ok deepseek_harness"},
      {R"("x")", read_enum_text<ProfileKind>, "unknown variant `x`, expected `site` or `original`"},
      {R"("x")", read_enum_text<ProbeKind>, "unknown variant `x`, expected `reachability` or `model`"},
      {R"("x")", read_enum_text<Protocol>,
       "unknown variant `x`, expected one of `responses`, `anthropic`, `chat_completions`"},
      {R"("x")", read_enum_text<AuthMethod>, "unknown variant `x`, expected `bearer` or `api_key`"},
      {R"("win-x64")", read_enum_text<WorkbuddyPlatform>, "ok win-x64"},
      {R"({"mac-arm64":null})", read_enum_text<WorkbuddyPlatform>, "ok mac-arm64"},
      {R"("mac_arm64")", read_enum_text<WorkbuddyPlatform>,
       "unknown variant `mac_arm64`, expected one of `mac-arm64`, `mac-x64`, `win-x64`"},
      {R"({"original":null})", read_enum_text<ProfileKind>, "ok original"},
      {R"("chat_completions")", read_enum_text<Protocol>, "ok chat_completions"},
  };
  for (const auto& c : cases) {
    auto value = json::read(c.text);
    ASSERT_TRUE(value);
    EXPECT_EQ(c.read(*value), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace velquor::contract
