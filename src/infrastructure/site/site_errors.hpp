#pragma once
// The site account's errors, each with its fixed message and retry flag.

#include <optional>

#include "core/app_error.hpp"

namespace velquor::site {

// Credential index and vault.
AppError metadata_unavailable();
AppError generation_conflict();
AppError vault_unavailable();
AppError vault_key_missing();
AppError key_rule_broken();  // INPUT_INVALID with the key-rule message
AppError key_missing();
AppError vault_cleanup_pending();

// Usage client.
AppError client_unavailable();  // the HTTPS client could not be built
AppError network_timeout();
AppError network_unavailable();
AppError key_not_a_header();  // INPUT_INVALID: the key cannot stand in an Authorization header
AppError usage_read_failed();
AppError token_log_read_failed();
AppError usage_too_large();          // body above 64 KiB
AppError usage_reply_too_large();    // parse_usage_response given more than 64 KiB
AppError token_log_too_large();      // declared length above 8 MiB
AppError usage_reply_invalid();
AppError token_log_unavailable();
AppError token_log_invalid();

// HTTP status of either endpoint: none for 2xx, else its error.
std::optional<AppError> usage_status_error(long status);

}  // namespace velquor::site
