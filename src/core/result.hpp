#pragma once
// Result<T>: a value or an AppError. TRY(expr) unwraps a Result or returns its error from the
// enclosing function, so result-returning code reads as straight-line code.

#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "core/app_error.hpp"

namespace velquor {

template <typename T>
using Result = tl::expected<T, AppError>;

using Status = Result<void>;

inline tl::unexpected<AppError> fail(AppError error) { return tl::unexpected<AppError>(std::move(error)); }

inline tl::unexpected<AppError> fail(std::string_view code, std::string_view message, bool retryable) {
  return tl::unexpected<AppError>(make_app_error(code, message, retryable));
}

}  // namespace velquor

namespace velquor::detail {
// The value of a successful Result for TRY; nothing for Result<void>.
template <typename T, typename E>
T take_value(tl::expected<T, E>&& result) {
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}
}  // namespace velquor::detail

// Evaluates a Result expression once; on error returns it from the enclosing function, otherwise
// yields the value (nothing for Result<void>).
#define TRY(expr)                                                                               \
  __extension__({                                                                               \
    auto&& velquor_try_result_ = (expr);                                                        \
    if (!velquor_try_result_) return ::tl::unexpected(std::move(velquor_try_result_).error()); \
    ::velquor::detail::take_value(std::move(velquor_try_result_));                              \
  })
