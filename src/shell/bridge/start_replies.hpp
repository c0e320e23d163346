#pragma once
// The page's start-up commands answered before the page sends them. While the page's document
// is on its way, the shell runs the bootstrap (and, when its settings scan at start, the scan and
// the profiles, as the page's start-up would) and hands the reply envelopes to the bridge script
// of that document. The page takes each one instead of sending the command, so its first frame
// is already the finished page; the first command it sends itself drops any left.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/json/value.hpp"

namespace velquor::shell {

inline constexpr std::string_view start_bootstrap_command = "app_bootstrap";
// Sent together once the bootstrap's settings ask for a scan at start.
inline constexpr std::array<std::string_view, 2> start_scan_commands = {"agents_scan", "profiles_get"};

// A page whose start-up replies take longer than this is served without the ones still missing
// (the page then sends those commands itself).
inline constexpr unsigned start_replies_wait_ms = 2000;

// The arguments of one start-up call, as the page would send them:
// {"request": {"requestId": id, "payload": {}}}.
json::Value start_call_arguments(std::string_view request_id);

// Whether a bootstrap reply envelope succeeded with settings whose scanOnStartup is true.
bool scans_at_start(std::string_view bootstrap_reply);

struct PreparedReply {
  std::string command;
  std::string request_id;
  std::string reply_json;  // the reply envelope exactly as the command layer wrote it
};

// The bridge script preceded by the prepared replies it takes in, as the JSON text
// {command: {"request": {"requestId", "payload"}, "reply": envelope}} held in a window property
// that the bridge script reads and deletes before any page script runs.
std::string bridge_script_with(std::span<const PreparedReply> replies);

}  // namespace velquor::shell
