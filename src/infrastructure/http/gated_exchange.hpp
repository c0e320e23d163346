#pragma once
// One exchange whose body is read only when the reply head allows it, into wiped storage and
// through a cap: what the site's usage client and the endpoint probe share. A reply that is
// refused at its head, or whose body passes the cap, is still a reply; only the transport's own
// failures are failures.

#include <cstddef>
#include <functional>
#include <optional>

#include "core/secret_buffer.hpp"
#include "infrastructure/http/http_client.hpp"

namespace velquor::http {

struct GatedReply {
  // The final head, once it arrived.
  std::optional<ReplyHead> head;
  // Set when the head arrived but the body was not wanted (read_body_if said no).
  bool body_skipped = false;
  // The body read, at most body_limit + 1 bytes; wiped when released.
  SecretBuffer body;
  // More than body_limit bytes arrived (the body holds body_limit + 1 of them).
  bool body_too_large = false;
  // The transport failed: no answer (head missing) or a failed body read (head present).
  std::optional<Failure> failure;
};

GatedReply send_gated(const Client& client, const Request& request,
                      const std::function<bool(const ReplyHead&)>& read_body_if, std::size_t body_limit);

}  // namespace velquor::http
