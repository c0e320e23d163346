/*
 * Implements SiteStore over a CredentialIndex, a SiteVault and a UsageApi. Each changing call
 * compares the caller's generation with the row, talks to the vault or the usage service, then
 * reads the row again and refuses with CREDENTIAL_GENERATION_CONFLICT if it moved. The last
 * balance and the last balance error are held in memory tagged with their generation, and
 * site_status shows them only while that generation is still stored. A save writes the vault entry
 * before the index row, and both save and remove then run the cleanup queue.
 */
#include "infrastructure/site/site_account.hpp"

#include <optional>
#include <utility>

#include "core/mask_secret.hpp"
#include "core/uuid.hpp"
#include "infrastructure/site/credential_index.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/site/site_key.hpp"
#include "infrastructure/site/site_vault.hpp"
#include "platform/random.hpp"

namespace velquor::site {
namespace {

// A value tagged with the index generation it was obtained under.
template <typename T>
struct ForGeneration {
  T value;
  std::uint64_t generation = 0;
};

// When the status error carries one of these codes, the reported state is vault_unavailable
// instead of the stored state.
bool vault_failure(const AppError& error) { return error.code == "VAULT_UNAVAILABLE" || error.code == "VAULT_KEY_MISSING"; }

class SiteAccount final : public SiteStore {
 public:
  SiteAccount(CredentialIndex index, SiteVault vault, std::unique_ptr<UsageApi> usage, std::string api_origin)
      : index_(std::move(index)), vault_(std::move(vault)), usage_(std::move(usage)), api_origin_(std::move(api_origin)) {}

  // The error shown is picked in order: a cached balance error of the current generation, then a
  // pending cleanup, then an unavailable vault. Example: a cached error for generation 3 is
  // ignored once the row is at 4.
  Result<contract::SiteStatus> site_status() override {
    const CredentialRow row = TRY(index_.read_row());
    const bool cleanup_pending = TRY(index_.cleanup_pending());
    contract::SiteStatus status;
    status.api_origin = api_origin_;
    status.usage_endpoint = api_origin_ + "/api/usage/token/";
    status.credential_generation = row.generation;
    status.masked_key = row.masked;
    if (cached_error_ && cached_error_->generation == row.generation) {
      status.error = cached_error_->value;
    } else if (cleanup_pending) {
      status.error = vault_cleanup_pending();
    } else if (!vault_.is_available()) {
      status.error = vault_unavailable();
    }
    status.credential_state =
        status.error && vault_failure(*status.error) ? CredentialState::vault_unavailable : row.state;
    if (cached_usage_ && cached_usage_->generation == row.generation) status.usage = cached_usage_->value;
    return status;
  }

  // Order: key rules, generation, vault availability and key size, then the network check, the
  // generation again, and only then the vault write and the index write.
  Result<contract::SiteStatus> save_site_key(SecretBuffer key, std::uint64_t expected, bool save_unverified) override {
    key = TRY(validate_site_key(std::move(key)));
    if (TRY(index_.read_row()).generation != expected) return fail(generation_conflict());
    if (!vault_.is_available()) return fail(vault_unavailable());
    // The store would refuse it after the service had been asked: refuse before any request.
    if (!fits_credential_store(key.view())) return fail(vault_unavailable());

    CredentialState state = CredentialState::verified;
    std::optional<contract::UsageSnapshot> snapshot;
    std::optional<AppError> error;
    // With save_unverified, a network or service failure still saves the key as saved_unverified
    // and keeps the error; KEY_INVALID and INPUT_INVALID refuse either way.
    auto verified = usage_->fetch_usage(key);
    if (verified) {
      snapshot = std::move(*verified);
    } else if (save_unverified && verified.error().code != "INPUT_INVALID" && verified.error().code != "KEY_INVALID") {
      state = CredentialState::saved_unverified;
      error = std::move(verified.error());
    } else {
      return fail(std::move(verified.error()));
    }
    // Checked again after the request and before any vault entry is created.
    if (TRY(index_.read_row()).generation != expected) return fail(generation_conflict());

    // Each save gets a fresh random key_ref, so the previous entry is not overwritten and stays in
    // place until the row names the new one.
    const std::string key_ref = TRY(new_uuid_v4(platform::system_random()));
    TRY(vault_.set(key_ref, key.view()));
    const std::string masked = mask_secret(key.view());
    auto written = index_.write_row(expected, key_ref, masked, state);
    // The row refused the write: the new entry is deleted or queued. write_row's error is returned
    // unless the queueing itself fails.
    if (!written) {
      TRY(index_.queue_cleanup(vault_, key_ref));
      return fail(std::move(written.error()));
    }
    // Both caches now belong to the new generation.
    remember(std::move(snapshot), std::move(error), *written);
    // Deletes the replaced entry that write_row queued, plus any entries left from earlier runs.
    TRY(index_.run_cleanup(vault_));
    return site_status();
  }

  // A vault or network failure is cached as this generation's error rather than returned; only
  // KEY_INVALID also marks the row invalid.
  Result<contract::SiteStatus> refresh_site_balance(std::uint64_t expected) override {
    const CredentialRow row = TRY(index_.read_row());
    if (row.generation != expected) return fail(generation_conflict());
    if (!row.key_ref) return fail(key_missing());
    // Vault errors and fetch errors end up in one outcome, so both are cached the same way.
    Result<contract::UsageSnapshot> outcome = [&]() -> Result<contract::UsageSnapshot> {
      const SecretBuffer key = TRY(vault_.get(*row.key_ref));
      return usage_->fetch_usage(key);
    }();
    if (TRY(index_.read_row()).generation != expected) return fail(generation_conflict());
    if (!outcome) {
      if (outcome.error().code == "KEY_INVALID") TRY(index_.set_state(expected, CredentialState::invalid));
      cached_error_ = ForGeneration<AppError>{std::move(outcome.error()), expected};
    } else {
      // A success marks the row verified, even one that was saved_unverified or invalid, and
      // clears the cached error.
      TRY(index_.set_state(expected, CredentialState::verified));
      cached_usage_ = ForGeneration<contract::UsageSnapshot>{std::move(*outcome), expected};
      cached_error_.reset();
    }
    return site_status();
  }

  // Writes the empty row, which queues the saved key_ref, drops both caches and runs cleanup. The
  // final check refuses if another write has followed.
  Result<contract::SiteStatus> remove_site_key(std::uint64_t expected) override {
    if (TRY(index_.read_row()).generation != expected) return fail(generation_conflict());
    const std::uint64_t generation = TRY(index_.write_row(expected, std::nullopt, std::nullopt, CredentialState::missing));
    cached_usage_.reset();
    cached_error_.reset();
    TRY(index_.run_cleanup(vault_));
    if (TRY(index_.read_row()).generation != generation) return fail(generation_conflict());
    return site_status();
  }

 private:
  // Both caches are cleared first, so nothing from an older generation survives a save.
  void remember(std::optional<contract::UsageSnapshot> snapshot, std::optional<AppError> error,
                std::uint64_t generation) {
    cached_usage_.reset();
    cached_error_.reset();
    if (snapshot) cached_usage_ = ForGeneration<contract::UsageSnapshot>{std::move(*snapshot), generation};
    if (error) cached_error_ = ForGeneration<AppError>{std::move(*error), generation};
  }

  CredentialIndex index_;
  SiteVault vault_;
  std::unique_ptr<UsageApi> usage_;
  std::string api_origin_;
  std::optional<ForGeneration<contract::UsageSnapshot>> cached_usage_;
  std::optional<ForGeneration<AppError>> cached_error_;
};

}  // namespace

// The usage source is built before the index is opened, so a client failure returns before the
// database is touched.
Result<std::unique_ptr<SiteStore>> open_site_account(const std::filesystem::path& database, SiteAccountParts parts) {
  auto usage = TRY(parts.usage());
  auto index = TRY(CredentialIndex::open(database));
  return std::unique_ptr<SiteStore>(std::make_unique<SiteAccount>(
      std::move(index), SiteVault(std::move(parts.credential_store)), std::move(usage), std::move(parts.api_origin)));
}

}  // namespace velquor::site
