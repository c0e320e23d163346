// settings_update end to end inside the process: the dispatcher, the request envelope, the
// guard, the job on the blocking pool and the row in metadata.sqlite3.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "desktop/layer_fixture.hpp"

namespace velquor::desktop::testing {
namespace {

// Most requests below carry this id, and each reply that resolves is expected to echo it back
// unchanged.
const std::string id(sample_request_id);

// Reads the revision of the single settings row (id 1) straight from the database file, so the
// tests check what was stored rather than what a reply claims; query_text gives text, so revisions
// compare as "0", "1", and so on.
std::string stored_revision(const std::filesystem::path& database) {
  return query_text(database, "SELECT revision FROM app_settings WHERE id=1");
}

class SettingsUpdateTest : public LayerTest {
 protected:
  // Each test starts from a freshly built layer with default services; the tests below rely on the
  // stored revision then being "0".
  void SetUp() override { set_up_layer(); }
};

TEST_F(SettingsUpdateTest, RoundTripChangesTheStoredDocument) {
  // expectedRevision 0 matches the fresh store; defaultModel is sent with a space on each side,
  // and the expected document shows it trimmed while locale passes through as sent.
  const Answer answer = call("settings_update", R"({"request":{"requestId":")" + id +
                                                    R"(","payload":{"expectedRevision":0,"patch":{"locale":"zh-CN","defaultModel":" gpt-5 "}}}})");
  ASSERT_TRUE(answer.resolved) << answer.text;
  // The reply carries the whole stored document, not just the patch: the revision moves from 0 to
  // 1, the fields the patch left out keep their defaults, and the model appears trimmed.
  const std::string document =
      R"({"revision":1,"scanOnStartup":true,"rememberPage":true,"lastRoute":"/home","locale":"zh-CN",)"
      R"("inferenceBaseUrl":"https://api.velquor.com","defaultModel":"gpt-5"})";
  // The success envelope wraps the document as data, and the data column must hold byte for byte
  // the same text as the reply.
  EXPECT_EQ(answer.text, R"({"ok":true,"requestId":")" + id + R"(","data":)" + document + "}");
  EXPECT_EQ(query_text(database(), "SELECT data FROM app_settings WHERE id=1"), document);
  EXPECT_EQ(stored_revision(database()), "1");

  // The array form of the request reads like the keyed one.
  const Answer again = call("settings_update", R"({"request":[")" + id + R"(",{"expectedRevision":1,"patch":{}}]})");
  ASSERT_TRUE(again.resolved) << again.text;
  EXPECT_NE(again.text.find(R"("revision":2)"), std::string::npos) << again.text;
}

TEST_F(SettingsUpdateTest, GuardRefusalsAreRepliesThatChangeNothing) {
  const std::string refused_payload = R"("payload":{"expectedRevision":0,"patch":{"locale":"zh-CN"}})";
  // "abc" fails the id check, yet the invocation still resolves with ok false and the id echoed as
  // sent, so the guard answers with a reply rather than rejecting the call.
  const Answer bad_id = call("settings_update", R"({"request":{"requestId":"abc",)" + refused_payload + "}}");
  ASSERT_TRUE(bad_id.resolved);
  EXPECT_EQ(bad_id.text,
            R"({"ok":false,"requestId":"abc","error":{"code":"INPUT_INVALID","message":"请求无效。","retryable":false}})");

  // Window labels are matched exactly: "Main" differs from the "main" label used later only by
  // case, and "settings" is another window; both get the same INPUT_INVALID reply.
  for (const std::string window : {"Main", "settings"}) {
    const Answer other_window =
        call("settings_update", R"({"request":{"requestId":")" + id + R"(",)" + refused_payload + "}}", window);
    ASSERT_TRUE(other_window.resolved);
    EXPECT_EQ(other_window.text, R"({"ok":false,"requestId":")" + id +
                                     R"(","error":{"code":"INPUT_INVALID","message":"请求无效。","retryable":false}})");
  }
  // None of the three refusals wrote anything, so the revision is still the initial 0.
  EXPECT_EQ(stored_revision(database()), "0");
}

TEST_F(SettingsUpdateTest, UnreadableArgumentsAreRejectedInvocationsWithoutEnvelope) {
  // Each text fails argument reading for a different reason: no request, a null one, a string, no
  // payload, an unknown "extra" key, a negative revision, and a locale that is a number.
  const std::vector<std::string> unreadable = {
      "{}",
      R"({"request":null})",
      R"({"request":"text"})",
      R"({"request":{"requestId":")" + id + R"("}})",
      // Argument reading comes before the guard: the bad id does not turn this into a reply.
      R"({"request":{"requestId":"abc","payload":{"expectedRevision":0,"patch":{},"extra":1}}})",
      R"({"request":{"requestId":")" + id + R"(","payload":{"expectedRevision":-1,"patch":{}}}})",
      R"({"request":{"requestId":")" + id + R"(","payload":{"expectedRevision":0,"patch":{"locale":5}}}})",
  };
  for (const auto& arguments : unreadable) {
    const Answer answer = call("settings_update", arguments);
    // A reading failure rejects the invocation itself (resolved is false) with a message that
    // names the command and its `request` argument, instead of producing a reply envelope.
    EXPECT_FALSE(answer.resolved) << arguments << " -> " << answer.text;
    EXPECT_NE(answer.text.find("settings_update"), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find("`request`"), std::string::npos) << answer.text;
  }

  auto responder = std::make_shared<RecordingResponder>();
  Invocation bytes;
  bytes.window_label = "main";
  bytes.command = "settings_update";
  // A raw byte body rather than JSON: the dispatcher still accepts the invocation (returns true),
  // but answers it with a rejection that mentions bytes.
  bytes.arguments = RawBody{"\x01\x02"};
  bytes.responder = responder;
  ASSERT_TRUE(layer_->dispatch_command(std::move(bytes)));
  const Answer answer = responder->wait();
  EXPECT_FALSE(answer.resolved);
  EXPECT_NE(answer.text.find("bytes"), std::string::npos) << answer.text;
  EXPECT_EQ(stored_revision(database()), "0");
}

TEST_F(SettingsUpdateTest, UnknownCommandIsNotDispatched) {
  auto responder = std::make_shared<RecordingResponder>();
  // Command names are matched exactly: the capitalised spelling and the unregistered name both
  // make dispatch return false, and the responder is never answered.
  EXPECT_FALSE(layer_->dispatch_command(make_invocation("Settings_update", R"({"request":{}})", responder)));
  EXPECT_FALSE(layer_->dispatch_command(make_invocation("site_get_statuses", R"({"request":{}})", responder)));
  EXPECT_FALSE(responder->answered());
}

TEST_F(SettingsUpdateTest, StaleRevisionAnswersConflictAndAFreshOneSucceeds) {
  // The first write moves the revision from 0 to 1, so a second request that still expects 0 is
  // stale.
  ASSERT_TRUE(call("settings_update", R"({"request":{"requestId":")" + id +
                                          R"(","payload":{"expectedRevision":0,"patch":{}}}})")
                  .resolved);
  const Answer stale = call("settings_update", R"({"request":{"requestId":")" + id +
                                                   R"(","payload":{"expectedRevision":0,"patch":{"rememberPage":false}}}})");
  // A conflict is marked retryable, unlike the input errors above, and the stored revision stays
  // at 1.
  EXPECT_EQ(stale.text, R"({"ok":false,"requestId":")" + id +
                            R"(","error":{"code":"REVISION_CONFLICT","message":"设置已变化，请重新读取后再试。","retryable":true}})");
  EXPECT_EQ(stored_revision(database()), "1");

  // The revision is current this time, but a base URL holding a tab is refused with a field
  // message and nothing is written.
  const Answer invalid = call("settings_update", R"({"request":{"requestId":")" + id +
                                                     R"(","payload":{"expectedRevision":1,"patch":{"inferenceBaseUrl":"https://a\tb.example"}}}})");
  EXPECT_NE(invalid.text.find("请输入有效的 HTTPS 调用地址。"), std::string::npos) << invalid.text;
  EXPECT_EQ(stored_revision(database()), "1");
}

TEST_F(SettingsUpdateTest, CallsAtOnceEachGetTheirOwnAnswer) {
  // All eight invocations are dispatched before any answer is awaited, so they are in flight at
  // the same time.
  constexpr int calls = 8;
  std::vector<std::shared_ptr<RecordingResponder>> responders;
  for (int i = 0; i < calls; ++i) {
    responders.push_back(std::make_shared<RecordingResponder>());
    // The ids differ only in their last digit, 0 to 7, so each answer can be matched to its own
    // call.
    const std::string request_id = "00000000-0000-4000-8000-00000000000" + std::to_string(i);
    ASSERT_TRUE(layer_->dispatch_command(make_invocation(
        "settings_update",
        R"({"request":{"requestId":")" + request_id + R"(","payload":{"expectedRevision":0,"patch":{}}}})",
        responders.back())));
  }
  int accepted = 0;
  std::set<std::string> ids;
  for (int i = 0; i < calls; ++i) {
    const Answer answer = responders[i]->wait();
    ASSERT_TRUE(answer.resolved);
    EXPECT_NE(answer.text.find("00000000-0000-4000-8000-00000000000" + std::to_string(i)), std::string::npos);
    // rfind at position 0 is a starts-with test for the success form.
    if (answer.text.rfind(R"({"ok":true)", 0) == 0) ++accepted;
    // Each responder must have been answered exactly once, never twice.
    EXPECT_EQ(responders[i]->answer_count(), 1);
  }
  // All read revision 0; the store's check lets exactly one of them write.
  EXPECT_EQ(accepted, 1);
  // The one accepted write moved the revision from 0 to 1; the seven that lost wrote nothing.
  EXPECT_EQ(stored_revision(database()), "1");
}

}  // namespace
}  // namespace velquor::desktop::testing
