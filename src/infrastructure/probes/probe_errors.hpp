#pragma once
// The endpoint probe's errors; every one is retryable.

#include <optional>

#include "core/app_error.hpp"

namespace velquor::probes {

AppError probe_client_unavailable();
AppError address_not_absolute();
AppError address_not_allowed();
AppError address_names_another_protocol();
AppError probe_key_invalid();
AppError probe_key_not_a_header();
AppError probe_model_invalid();

AppError probe_timeout();
AppError probe_network();
AppError probe_body_failed();
AppError probe_body_too_large();
AppError probe_invalid_response();

// The failure that an answered model probe's status code stands for (none for 2xx).
std::optional<AppError> probe_status_error(long status);

}  // namespace velquor::probes
