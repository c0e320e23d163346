#pragma once
// The request envelope of every command: `requestId` then `payload`, read by the generic
// record reader with the contract's rules.

#include <string>

#include "core/contract/general_payloads.hpp"
#include "core/contract/profile_payloads.hpp"
#include "core/json/value.hpp"
#include "core/record/field.hpp"
#include "core/record/reader.hpp"

namespace velquor::contract {

template <typename P>
struct Request {
  // Kept byte for byte as sent; the request guard checks that it is a UUID.
  std::string request_id;
  P payload{};
};

template <typename P>
constexpr auto describe(record::Tag<Request<P>>) {
  return record::describe_record<Request<P>>("Request", record::field("requestId", &Request<P>::request_id),
                                             record::field("payload", &Request<P>::payload));
}

// Reads the `request` argument of a command; the error text is the first failure met.
template <typename P>
record::ReadResult<Request<P>> read_request(const json::Value& request) {
  return record::read_record<Request<P>>(request, record::contract_rules);
}

}  // namespace velquor::contract
