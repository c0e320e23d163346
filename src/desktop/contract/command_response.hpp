#pragma once
// The reply envelope: `ok`, `requestId` echoed as received, then `data` on success or `error`
// on failure. Written compactly; writing cannot fail.

#include <string>
#include <string_view>

#include "core/contract/app_error_record.hpp"
#include "core/record/writer.hpp"
#include "core/result.hpp"

namespace velquor::contract {

// A command without a result value answers `data` null.
struct NoData {};

namespace detail {
inline void write_envelope_head(std::string& out, bool ok, std::string_view request_id) {
  out += ok ? "{\"ok\":true,\"requestId\":" : "{\"ok\":false,\"requestId\":";
  json::write_string(out, request_id);
}
}  // namespace detail

template <typename T>
std::string serialize_response(std::string_view request_id, const Result<T>& outcome) {
  std::string out;
  detail::write_envelope_head(out, outcome.has_value(), request_id);
  record::Writer writer(out);
  if (outcome) {
    out += ",\"data\":";
    if constexpr (std::is_same_v<T, NoData>) {
      out += "null";
    } else {
      writer.value(*outcome);
    }
  } else {
    out += ",\"error\":";
    writer.value(outcome.error());
  }
  out += '}';
  return out;
}

inline std::string serialize_error_response(std::string_view request_id, const AppError& error) {
  return serialize_response<NoData>(request_id, tl::unexpected(error));
}

}  // namespace velquor::contract
