#include "shell/bridge/page_channel.hpp"

#include "core/json/reader.hpp"
#include "shell/bridge/main_thread.hpp"

namespace velquor::shell {

std::uint64_t ChannelHub::next_sequence(std::uint64_t page, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  return next_[{page, id}]++;
}

PageChannel::PageChannel(std::shared_ptr<ChannelHub> hub, std::uint64_t page, std::uint64_t id)
    : hub_(std::move(hub)), page_(page), id_(id) {}

Status PageChannel::send(std::string json_body) {
  // The page parses what arrives, so only valid JSON (and so valid UTF-8) goes there.
  if (!json::read(json_body)) return fail("BRIDGE_UNAVAILABLE", "无法连接本地核心，请重新启动桌面应用。", false);
  const auto sequence = hub_->next_sequence(page_, id_);
  post_to_main_thread([hub = hub_, page = page_, id = id_, sequence, body = std::move(json_body)] {
    hub->deliver(page, id, sequence, body);
  });
  return {};
}

}  // namespace velquor::shell
