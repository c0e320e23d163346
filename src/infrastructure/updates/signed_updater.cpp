// The self-update component over the one HTTP client and minisign.

#include <utility>

#include "infrastructure/http/http_client.hpp"
#include "infrastructure/updates/install_update.hpp"
#include "infrastructure/updates/minisign.hpp"
#include "infrastructure/updates/updater.hpp"

namespace velquor::updates {
namespace {

// A feed document is small; anything longer is not one.
constexpr std::uint64_t feed_limit = 256 * 1024;

// All three time-outs share settings.time_limit; only the body limit differs between the feed
// request and the download.
http::ClientOptions client_options(const UpdaterSettings& settings, std::uint64_t body_limit) {
  http::ClientOptions options;
  options.connect_timeout = settings.time_limit;
  options.head_timeout = settings.time_limit;
  options.stall_timeout = settings.time_limit;
  options.body_limit = body_limit;
  options.ca_file = settings.ca_file;
  return options;
}

// Implements Updater with a fresh http::Client for each request. The settings and the parsed key
// are fixed at construction, so every check, download, verify and install reads the same values.
class SignedUpdater final : public Updater {
 public:
  SignedUpdater(UpdaterSettings settings, MinisignPublicKey key) : settings_(std::move(settings)), key_(key) {}

  UpdateResult<std::optional<Release>> check() override {
    http::Request request;
    // Filling in the placeholders can change the address, so the allowed-address rule is applied
    // to the result as well.
    request.url = expand_feed_placeholders(settings_.feed_address, settings_.variables);
    request.headers = {{"Accept", "application/json"}};
    if (!is_allowed_update_address(request.url)) return update_failure("the filled-in feed address is not allowed");
    const http::Client client(client_options(settings_, feed_limit));
    auto reply = client.send(request);
    if (!reply) return update_failure("the feed did not answer: " + reply.error().detail);
    // A 204 means there is no update. Any other answer besides 200 fails before the body is read
    // as a feed.
    if (reply->head.status == 204) return std::optional<Release>{};
    if (reply->head.status != 200) return update_failure("the feed answered " + std::to_string(reply->head.status));
    return read_feed(reply->body, settings_.variables);
  }

  UpdateResult<Download> download(const Release& release, const ChunkCallback& on_chunk,
                                  const std::function<void()>& on_finish) override {
    if (!is_allowed_update_address(release.url)) return update_failure("the download address is not allowed");
    http::Request request;
    request.url = release.url;
    request.headers = {{"Accept", "application/octet-stream"}};
    const http::Client client(client_options(settings_, settings_.download_limit));
    Download download;
    std::optional<std::uint64_t> total;
    bool success_status = false;
    http::Hooks hooks;
    // Records whether the status is 2xx and the announced length, and hands the same flag back to
    // the client.
    hooks.on_head = [&](const http::ReplyHead& head) {
      success_status = head.status >= 200 && head.status < 300;
      total = head.content_length;
      return success_status;
    };
    // Each chunk is appended and reported with the announced total, which stays empty when there
    // is no Content-Length.
    hooks.body_sink = [&](std::string_view chunk) {
      download.bytes.append(chunk);
      if (on_chunk) on_chunk(chunk.size(), total);
      return true;
    };
    auto reply = client.send(request, hooks);
    // The status is checked before the reply. A non-2xx answer, or a failure before any head
    // arrived, therefore reports this message instead of the client's error.
    if (!success_status) return update_failure("the download was not answered with success");
    if (!reply) return update_failure("the download failed: " + reply.error().detail);
    // The client already fails a body shorter than its Content-Length; this holds without one too.
    if (total && download.bytes.size() != *total) return update_failure("the download is incomplete");
    if (on_finish) on_finish();
    return download;
  }

  UpdateResult<VerifiedUpdate> verify(const Release& release, Download download) override {
    auto signature = parse_minisign_signature(release.signature);
    if (!signature) return tl::unexpected(signature.error());
    if (auto checked = verify_minisign(key_, *signature, download.bytes); !checked) {
      return tl::unexpected(checked.error());
    }
    // The bytes become a VerifiedUpdate only after the signature parses and verifies, and they are
    // moved, not copied.
    return verified(std::move(download.bytes));
  }

  UpdateResult<void> install(const VerifiedUpdate& update) override {
    return install_update(settings_.installed_executable, settings_.staging_folder, update.bytes());
  }

 private:
  UpdaterSettings settings_;
  MinisignPublicKey key_;
};

}  // namespace

UpdateResult<std::unique_ptr<Updater>> prepare_updater(UpdaterSettings settings) {
  // The unexpanded feed address must already pass the address rule, and the key must parse, before
  // any updater is made.
  if (!is_allowed_update_address(settings.feed_address)) return update_failure("the feed address is not allowed");
  auto key = parse_minisign_public_key(settings.public_key);
  if (!key) return tl::unexpected(key.error());
  return std::unique_ptr<Updater>(std::make_unique<SignedUpdater>(std::move(settings), *key));
}

}  // namespace velquor::updates
