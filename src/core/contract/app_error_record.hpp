#pragma once
// AppError's JSON form: `code`, `message`, `retryable`, in this order.

#include "core/app_error.hpp"
#include "core/record/field.hpp"

namespace velquor {

constexpr auto describe(record::Tag<AppError>) {
  return record::describe_record<AppError>("AppError", record::field("code", &AppError::code),
                                           record::field("message", &AppError::message),
                                           record::field("retryable", &AppError::retryable));
}

}  // namespace velquor
