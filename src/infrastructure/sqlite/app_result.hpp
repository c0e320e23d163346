#pragma once
// A store's one view of SQLite failures: every one reads as the store's own AppError, since a
// user never sees SQLite's text.

#include <type_traits>
#include <utility>

#include "core/result.hpp"
#include "infrastructure/sqlite/error.hpp"

namespace velquor::sqlite {

template <typename T>
Result<T> or_app_error(Expected<T> outcome, AppError (*error)()) {
  if (!outcome) return fail(error());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*outcome);
  }
}

}  // namespace velquor::sqlite
