/*
 * A plain record of os, arch and label texts, with a describe overload that gives their wire keys
 * in that order.
 */
#pragma once
// The machine's environment as an agent scan shows it.

#include <string>

#include "core/record/field.hpp"

namespace velquor {

struct EnvironmentInfo {
  std::string os;
  std::string arch;
  std::string label;

  // Two values compare equal only when all three texts match.
  bool operator==(const EnvironmentInfo&) const = default;
};

constexpr auto describe(record::Tag<EnvironmentInfo>) {
  return record::describe_record<EnvironmentInfo>("EnvironmentInfo", record::field("os", &EnvironmentInfo::os),
                                                  record::field("arch", &EnvironmentInfo::arch),
                                                  record::field("label", &EnvironmentInfo::label));
}

}  // namespace velquor
