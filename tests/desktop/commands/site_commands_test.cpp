// The site commands and provider_test through the dispatcher, over the real site account on the
// layer's own database (in-memory vault, scripted usage source): what each reply carries, and
// that the key comes back only masked.

#include <gtest/gtest.h>

#include <future>

#include "desktop/layer_fixture.hpp"
#include "infrastructure/site/site_account.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::desktop::testing {
namespace {

// The plain key saved below; no reply and no stored state may contain it whole, only its masked
// form.
const std::string key = "sk-command-layer-key-1234";

// Answers every fetch with the same snapshot, whatever key it is given; the 30-digit amount checks
// that large quantities travel as text without rounding.
class FixedUsage final : public site::UsageApi {
 public:
  Result<contract::UsageSnapshot> fetch_usage(const SecretBuffer&) override {
    contract::UsageSnapshot snapshot;
    snapshot.total_available = "123456789012345678901234567890";
    snapshot.total_used = "0";
    snapshot.total_granted = "1";
    snapshot.fetched_at = "2026-01-01T00:00:00.000Z";
    return snapshot;
  }
};

class SiteCommandsTest : public LayerTest {
 protected:
  void SetUp() override {
    Services services;
    // Builds the real site account over the layer's database, with a fixed API origin, a factory
    // that hands out FixedUsage, and the test's in-memory vault so tests can count its entries.
    services.open_site_store = [this](const std::filesystem::path& database) {
      return site::open_site_account(
          database, site::SiteAccountParts{"https://api.velquor.test",
                                           []() -> Result<std::unique_ptr<site::UsageApi>> {
                                             return std::unique_ptr<site::UsageApi>(std::make_unique<FixedUsage>());
                                           },
                                           vault_});
    };
    // Records the key it was handed; when a test has filled release_, it signals started_ and
    // blocks until released, holding the probe slot, and otherwise it reports reachable at once
    // with the request's base URL as endpoint.
    services.run_probe = [this](contract::ProbeRequest request) -> Result<contract::ProbeResult> {
      probed_key_ = request.key;
      if (release_.valid()) {
        started_.set_value();
        release_.wait();
      }
      contract::ProbeResult result;
      result.status = contract::ProbeStatus::reachable;
      result.endpoint = request.base_url;
      result.checked_at = "2026-01-01T00:00:00+00:00";
      return result;
    };
    set_up_layer(std::move(services));
  }

  // Wraps a payload in the keyed request form with the sample id.
  std::string request(const std::string& payload) {
    return R"({"request":{"requestId":")" + std::string(sample_request_id) + R"(","payload":)" + payload + "}}";
  }

  std::shared_ptr<vault::MemoryVault> vault_ = std::make_shared<vault::MemoryVault>();
  std::string probed_key_;
  // Set by run_probe only while release_ is filled, which tells the test the first probe has
  // entered the probe service.
  std::promise<void> started_;
  // Empty unless a test fills it, so probes in other tests never block.
  std::shared_future<void> release_;
};

// Builds the expected success reply for a status; masked and usage are inserted as raw JSON, so
// callers pass either "null" or a quoted or object literal.
std::string status_json(int generation, const std::string& state, const std::string& masked, const std::string& usage) {
  return R"({"ok":true,"requestId":"0b9f6c2e-3d41-4a5b-9c7d-1e2f3a4b5c6d","data":{"configured":true,"siteId":"velquor",)"
         R"("apiOrigin":"https://api.velquor.test","usageEndpoint":"https://api.velquor.test/api/usage/token/",)"
         R"("credentialGeneration":)" +
         std::to_string(generation) + R"(,"credentialState":")" + state + R"(","maskedKey":)" + masked +
         R"(,"usage":)" + usage + R"(,"error":null}})";
}

// The usage object as the reply renders FixedUsage's snapshot: amounts stay strings, and
// unlimitedQuota and unit are added by the reply.
const std::string usage_json =
    R"({"totalAvailable":"123456789012345678901234567890","totalUsed":"0","totalGranted":"1","unlimitedQuota":false,)"
    R"("fetchedAt":"2026-01-01T00:00:00.000Z","unit":"raw_quota"})";

TEST_F(SiteCommandsTest, SaveStatusRefreshRemove) {
  // A fresh store is at generation 0 with no key, so there is neither a masked key nor usage.
  EXPECT_EQ(call("site_get_status", request("{}")).text, status_json(0, "missing", "null", "null"));
  const Answer saved =
      call("site_save_key", request(R"({"key":")" + key + R"(","expectedGeneration":0,"saveUnverified":false})"));
  // Saving at generation 0 verifies the key through the usage source, moves the generation to 1
  // and shows the key masked: its first six characters, six bullets, then its last four.
  EXPECT_EQ(saved.text, status_json(1, "verified", R"("sk-com••••••1234")", usage_json));
  EXPECT_EQ(saved.text.find(key), std::string::npos);
  EXPECT_EQ(query_text(database(), "SELECT state FROM site_credential_state"), "verified");
  // The masked column must not contain the middle of the key, so no part of it beyond the masked
  // ends reaches the database.
  EXPECT_EQ(query_text(database(), "SELECT count(*) FROM site_credential_state WHERE masked LIKE '%command-layer%'"),
            "0");

  // A refresh at the current generation leaves it at 1 and returns the same status.
  EXPECT_EQ(call("site_refresh_balance", request(R"({"expectedGeneration":1})")).text,
            status_json(1, "verified", R"("sk-com••••••1234")", usage_json));
  // Generation 0 is stale after the save, so removal is refused with a conflict and the key stays.
  const Answer stale = call("site_remove_key", request(R"({"expectedGeneration":0})"));
  EXPECT_NE(stale.text.find(R"("code":"CREDENTIAL_GENERATION_CONFLICT")"), std::string::npos) << stale.text;
  // Removal at the current generation moves it to 2, and the vault entry is gone.
  EXPECT_EQ(call("site_remove_key", request(R"({"expectedGeneration":1})")).text,
            status_json(2, "missing", "null", "null"));
  EXPECT_EQ(vault_->entry_count(), 0u);

  // With no key, refresh fails with KEY_MISSING, marked not retryable.
  const Answer missing = call("site_refresh_balance", request(R"({"expectedGeneration":2})"));
  EXPECT_EQ(missing.text, R"({"ok":false,"requestId":"0b9f6c2e-3d41-4a5b-9c7d-1e2f3a4b5c6d","error":)"
                          R"({"code":"KEY_MISSING","message":"请先保存本站 Key。","retryable":false}})");
}

TEST_F(SiteCommandsTest, AnotherWindowIsRefusedBeforeTheKeyIsLookedAt) {
  // Sent from the "settings" window: the refusal leaves the vault empty and the generation at 0,
  // even though saveUnverified would otherwise have stored the key without checking it.
  const Answer refused =
      call("site_save_key", request(R"({"key":")" + key + R"(","expectedGeneration":0,"saveUnverified":true})"),
           "settings");
  EXPECT_NE(refused.text.find(R"("code":"INPUT_INVALID","message":"请求无效。")"), std::string::npos);
  EXPECT_EQ(vault_->entry_count(), 0u);
  EXPECT_EQ(query_text(database(), "SELECT generation FROM site_credential_state"), "0");
}

TEST_F(SiteCommandsTest, BootstrapCarriesTheSiteStatus) {
  // The bootstrap reply embeds the same site status object under "site".
  const Answer answer = call("app_bootstrap", request("{}"));
  ASSERT_TRUE(answer.resolved);
  EXPECT_NE(answer.text.find(R"("site":{"configured":true,"siteId":"velquor")"), std::string::npos) << answer.text;
}

TEST_F(SiteCommandsTest, ProviderTestPassesTheRequestOnAndRefusesASecondOneAtOnce) {
  std::promise<void> release;
  // Filling release_ makes run_probe block; the promise stays here so the test decides when the
  // first probe may finish.
  release_ = release.get_future().share();
  auto first = std::make_shared<RecordingResponder>();
  const std::string probe =
      request(R"({"kind":"reachability","baseUrl":"http://127.0.0.1:9","protocol":"responses","auth":"bearer",)"
              R"("model":"m","key":"sk-probe"})");
  // Dispatched rather than called, because this probe will not answer until it is released.
  ASSERT_TRUE(layer_->dispatch_command(make_invocation("provider_test", probe, first)));
  // The first test holds the slot until released; a second is refused meanwhile.
  started_.get_future().wait();
  const Answer busy = call("provider_test", probe);
  EXPECT_EQ(busy.text, R"({"ok":false,"requestId":"0b9f6c2e-3d41-4a5b-9c7d-1e2f3a4b5c6d","error":)"
                       R"({"code":"PROBE_BUSY","message":"已有测试正在运行，请等待完成。","retryable":true}})");
  release.set_value();
  const Answer done = first->wait();
  // The first probe finished normally, its endpoint taken from the request's base URL, and the key
  // reached the probe service exactly as sent.
  EXPECT_NE(done.text.find(R"("status":"reachable","endpoint":"http://127.0.0.1:9")"), std::string::npos) << done.text;
  EXPECT_EQ(probed_key_, "sk-probe");
}

}  // namespace
}  // namespace velquor::desktop::testing
