#pragma once
// The progress channel as the command layer holds it: send() may be called from any thread;
// every message is numbered when it is sent, and the page hands them to the channel object in
// that order, each once.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "desktop/contract/update_progress.hpp"

namespace velquor::shell {

// The shell's side of every channel of the window.
class ChannelHub {
 public:
  virtual ~ChannelHub() = default;

  // The next number of the channel `id` of the page load `page`, starting at 0. Any thread.
  std::uint64_t next_sequence(std::uint64_t page, std::uint64_t id);

  // Hands one message to the page's channel object; dropped when `page` is no longer the
  // loaded page. Main thread only.
  virtual void deliver(std::uint64_t page, std::uint64_t id, std::uint64_t sequence, const std::string& body) = 0;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> next_;
};

class PageChannel final : public contract::ProgressChannel {
 public:
  PageChannel(std::shared_ptr<ChannelHub> hub, std::uint64_t page, std::uint64_t id);

  // Refuses a body that is not one JSON value; otherwise queues it for the page and succeeds.
  // A message for a page that has gone since is dropped there, never resent.
  Status send(std::string json_body) override;

 private:
  std::shared_ptr<ChannelHub> hub_;
  std::uint64_t page_;
  std::uint64_t id_;
};

}  // namespace velquor::shell
