#pragma once
// What the self-update component reports when a step fails. The commands never show it: every
// failure becomes one product error, the detail only helps a developer reading a test.

#include <string>

#include <tl/expected.hpp>

namespace velquor::updates {

struct UpdateError {
  std::string detail;
};

template <typename T>
using UpdateResult = tl::expected<T, UpdateError>;

inline tl::unexpected<UpdateError> update_failure(std::string detail) {
  return tl::unexpected<UpdateError>(UpdateError{std::move(detail)});
}

}  // namespace velquor::updates
