/*
 * Runs one request through Client::send with hooks that record the head, ask read_body_if whether
 * to read the body, and append pieces into reply.body up to body_limit + 1 bytes. The outcome is
 * then mapped into a GatedReply.
 */
#include "infrastructure/http/gated_exchange.hpp"

namespace velquor::http {

GatedReply send_gated(const Client& client, const Request& request,
                      const std::function<bool(const ReplyHead&)>& read_body_if, std::size_t body_limit) {
  GatedReply reply;
  Hooks hooks;
  hooks.on_head = [&](const ReplyHead& head) {
    reply.head = head;
    if (read_body_if(head)) return true;
    reply.body_skipped = true;
    return false;
  };
  hooks.body_sink = [&](std::string_view piece) {
    // room is at least 1 whenever the sink runs. With a limit of 10 and 8 bytes held, room is 3,
    // so a 5-byte piece keeps 3 and marks the body too large.
    const std::size_t room = body_limit + 1 - reply.body.size();
    if (piece.size() < room) {
      reply.body.append(piece);
      return true;
    }
    reply.body.append(piece.substr(0, room));
    reply.body_too_large = true;
    return false;
  };
  auto outcome = client.send(request, hooks);
  // A failure caused by a hook's own false return is not a transport failure, so it is not
  // recorded as one.
  if (!outcome && !reply.body_skipped && !reply.body_too_large) {
    // The client's own cap (below ours when the caller set a smaller one) counts as too large.
    if (outcome.error().kind == FailureKind::body_too_large && reply.head) {
      reply.body_too_large = true;
    } else {
      reply.failure = std::move(outcome.error());
    }
  }
  return reply;
}

}  // namespace velquor::http
