#pragma once
// What the shell hands the command layer for every call from the page, and how the command
// layer answers. The shell owns the window and the bridge; the command layer owns everything
// behind a command name.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "core/json/value.hpp"
#include "desktop/contract/update_progress.hpp"

namespace velquor::desktop {

// Answers one call exactly once, from any thread. The shell marshals the answer back to its
// main thread and keeps the two outcomes apart for the page.
class Responder {
 public:
  virtual ~Responder() = default;
  // A successful invocation whose body is the reply envelope's compact JSON text.
  virtual void resolve(std::string reply_json) = 0;
  // A rejected invocation (unreadable argument, unwritable reply); no envelope reaches the page.
  virtual void reject(std::string message) = 0;
};

// Raw bytes, for a page that sent a byte body instead of JSON arguments.
struct RawBody {
  std::string bytes;
};

struct Invocation {
  // Label of the calling window; commands accept only "main".
  std::string window_label;
  std::string command;
  // The arguments object keyed by argument name ("request", "onProgress"), or a raw body.
  std::variant<json::Value, RawBody> arguments;
  std::shared_ptr<Responder> responder;
  // Turns a channel argument (the value under "onProgress") into the shell's channel to the
  // page; null when the value names no channel of this page.
  std::function<std::shared_ptr<contract::ProgressChannel>(const json::Value&)> resolve_channel;
};

}  // namespace velquor::desktop
