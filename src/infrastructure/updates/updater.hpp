#pragma once
// The self-update component: asks the signed feed for a newer release, downloads it with
// progress, verifies its minisign signature against the configured key and installs it. The
// update commands see only this interface; tests put their own feed, key and CA behind it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "infrastructure/updates/update_error.hpp"
#include "infrastructure/updates/update_feed.hpp"

namespace velquor::updates {

struct UpdaterSettings {
  // An allowed update address, placeholders not yet filled in.
  std::string feed_address;
  // The minisign public key (Base64 of the key file, the key file, or its key line).
  std::string public_key;
  // Connecting, the reply head and every stall of the body; there is no limit on the whole
  // download, so a large update on a slow line goes on while bytes keep coming.
  std::chrono::milliseconds time_limit{30000};
  FeedVariables variables;
  // The program that an install replaces (Linux) and the folder where installers are staged.
  std::filesystem::path installed_executable;
  std::filesystem::path staging_folder;
  std::uint64_t download_limit = std::uint64_t{512} << 20;
  // A certificate file to trust instead of the system's (tests only).
  std::optional<std::string> ca_file;
};

// A downloaded release, not yet verified.
struct Download {
  std::string bytes;
};

// A download whose signature was verified; only an Updater's verify() makes one, so nothing
// unverified can reach install().
class VerifiedUpdate {
 public:
  const std::string& bytes() const { return bytes_; }

 private:
  friend class Updater;
  explicit VerifiedUpdate(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

// Called with each chunk's length and the announced length (Content-Length), if any.
using ChunkCallback = std::function<void(std::uint64_t chunk_length, std::optional<std::uint64_t> total)>;

class Updater {
 public:
  virtual ~Updater() = default;
  // The feed's release when it is newer than the running version; none when it is not (a 204
  // answer included).
  virtual UpdateResult<std::optional<Release>> check() = 0;
  // The release's bytes; on_finish runs once the whole body has arrived.
  virtual UpdateResult<Download> download(const Release& release, const ChunkCallback& on_chunk,
                                          const std::function<void()>& on_finish) = 0;
  // The bytes against the release's signature with the configured key.
  virtual UpdateResult<VerifiedUpdate> verify(const Release& release, Download download) = 0;
  // Puts the verified release in place of the installed program.
  virtual UpdateResult<void> install(const VerifiedUpdate& update) = 0;

 protected:
  static VerifiedUpdate verified(std::string bytes) { return VerifiedUpdate(std::move(bytes)); }
};

// Refuses a key that is not a minisign public key or a feed that is not an allowed address.
UpdateResult<std::unique_ptr<Updater>> prepare_updater(UpdaterSettings settings);

}  // namespace velquor::updates
