// The generic writer and the stored-file reading rules of declared records.

#include <gtest/gtest.h>

#include "core/enumerations.hpp"
#include "core/json/reader.hpp"
#include "core/record/reader.hpp"
#include "core/record/writer.hpp"

namespace velquor::record {
namespace {

struct Inner {
  std::string path;
  std::optional<std::string> text;
};
// Pairs each member with its JSON key. The writer emits fields in this order, not sorted, as the
// expected texts show.
constexpr auto describe(Tag<Inner>) {
  return describe_record<Inner>("Inner", field("path", &Inner::path), field("text", &Inner::text));
}

// Declared in an order that is not alphabetical, to show that declaration order is kept.
struct Outer {
  std::uint64_t generation = 0;
  std::string model = "default-model";
  AgentId agent = AgentId::codex;
  std::vector<Inner> files;
  std::optional<Inner> pending;
  json::Object advanced;
  bool flag = false;
};
// or_default lets a field be absent under stored_rules, in which case it keeps the value a
// default-constructed Outer holds. pending has no default but is optional, so it may be absent
// too. flag has neither, so it must be present.
constexpr auto describe(Tag<Outer>) {
  return describe_record<Outer>("Outer", field("generation", &Outer::generation).or_default(),
                                field("model", &Outer::model).or_default(), field("agent", &Outer::agent).or_default(),
                                field("files", &Outer::files).or_default(), field("pending", &Outer::pending),
                                field("advanced", &Outer::advanced).or_default(), field("flag", &Outer::flag));
}

// Fills the fields the writer must handle specially: the uint64 maximum, a non-default enum, a
// path with a backslash and quotes, a text with newline, tab and a control byte, and an advanced
// object with unsorted keys and the number text 1.50.
Outer sample() {
  Outer outer;
  outer.generation = 18446744073709551615u;
  outer.agent = AgentId::claude_desktop;
  outer.files = {{"C:\\a \"b\"", std::nullopt}, {"/x", std::string("line\n\t\x01")}};
  // advanced is a json::Object, so its keys are written sorted and 1.50 keeps its spelling, while
  // the record's own fields keep declaration order.
  outer.advanced = json::read(R"({"b":{"y":1.50,"x":[]},"a":{}})")->as_object();
  outer.flag = true;
  return outer;
}

TEST(RecordWriter, CompactKeepsDeclarationOrderAndWritesEveryMember) {
  // Every declared member appears: the empty optional as null, the enum by its name, and no
  // whitespace anywhere.
  EXPECT_EQ(to_compact_json(sample()),
            R"({"generation":18446744073709551615,"model":"default-model","agent":"claude_desktop",)"
            R"("files":[{"path":"C:\\a \"b\"","text":null},{"path":"/x","text":"line\n\t\u0001"}],)"
            R"("pending":null,"advanced":{"a":{},"b":{"x":[],"y":1.50}},"flag":true})");
}

TEST(RecordWriter, PrettyIndentsTwoSpacesPerLevelAndKeepsEmptyContainersOnTheirLine) {
  Outer outer;
  outer.files = {{"p", "t"}};
  outer.advanced = json::read(R"({"k":[1,{"z":null}]})")->as_object();
  EXPECT_EQ(to_pretty_json(outer),
            "{\n"
            "  \"generation\": 0,\n"
            "  \"model\": \"default-model\",\n"
            "  \"agent\": \"codex\",\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"path\": \"p\",\n"
            "      \"text\": \"t\"\n"
            "    }\n"
            "  ],\n"
            "  \"pending\": null,\n"
            "  \"advanced\": {\n"
            "    \"k\": [\n"
            "      1,\n"
            "      {\n"
            "        \"z\": null\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"flag\": false\n"
            "}");
  // A default-constructed Outer has empty files and advanced, and each must stay as [] or {} on
  // its key's line.
  Outer empty;
  EXPECT_NE(to_pretty_json(empty).find("\"files\": [],\n"), std::string::npos);
  EXPECT_NE(to_pretty_json(empty).find("\"advanced\": {},\n"), std::string::npos);
}

TEST(RecordWriter, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  // A lone 0xFF byte and a truncated multi-byte sequence at the end each become one replacement
  // sequence; the valid text member is unchanged.
  Inner inner{std::string("a\xff" "b\xe4\xb8"), std::string("\xe4\xb8\xad")};
  EXPECT_EQ(to_compact_json(inner), "{\"path\":\"a\xef\xbf\xbd" "b\xef\xbf\xbd\",\"text\":\"\xe4\xb8\xad\"}");
}

TEST(RecordReader, StoredRulesSkipUnknownMembersAndDefaultWhatIsMissing) {
  auto value = json::read(R"({"flag":true,"later_version":{"x":1}})");
  ASSERT_TRUE(value);
  // stored_rules skip undeclared members such as later_version and fill each absent or_default
  // field from Outer's defaults.
  auto read = read_record<Outer>(*value, stored_rules);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->model, "default-model");
  EXPECT_EQ(read->generation, 0u);
  EXPECT_TRUE(read->files.empty());
  EXPECT_FALSE(read->pending);

  // A member without a default is still required, and null is only for optional members.
  EXPECT_EQ(read_record<Outer>(*json::read("{}"), stored_rules).error(), "missing field `flag`");
  // model has a default but is not optional, so an explicit null is refused rather than defaulted.
  EXPECT_FALSE(read_record<Outer>(*json::read(R"({"flag":true,"model":null})"), stored_rules));
  // Each files element is an Inner whose path has no default, so one element without path fails
  // the whole read.
  EXPECT_FALSE(read_record<Outer>(*json::read(R"({"flag":true,"files":[{"text":"t"}]})"), stored_rules));
  // Stored files are objects; the positional form is a contract matter.
  EXPECT_FALSE(read_record<Outer>(*json::read("[]"), stored_rules));
}

TEST(RecordReader, WrittenRecordReadsBackIdentically) {
  Outer original = sample();
  // The round trip writes pretty, reads with stored_rules, then writes compact. The result must
  // equal the original's compact text, covering the uint64 maximum, the enum name, the escapes and
  // the 1.50 spelling.
  auto value = json::read(to_pretty_json(original));
  ASSERT_TRUE(value);
  auto read = read_record<Outer>(*value, stored_rules);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(to_compact_json(*read), to_compact_json(original));
}

}  // namespace
}  // namespace velquor::record
