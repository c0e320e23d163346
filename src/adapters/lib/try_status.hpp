#pragma once
// TRY for Result<void>: returns the error from the enclosing function, yields nothing.

#include <utility>

#include <tl/expected.hpp>

#define TRY_STATUS(expr)                                                              \
  do {                                                                                \
    auto&& velquor_status_ = (expr);                                                  \
    if (!velquor_status_) return ::tl::unexpected(std::move(velquor_status_).error()); \
  } while (false)
