/*
 * Helpers shared by the adapter tests: JSON values from text, optional values where empty text
 * means absent, fixture file contents and compact JSON. Failures are reported through EXPECT, and
 * a default is returned so the calling test keeps running.
 */
#pragma once
// Helpers shared by the adapter tests: values from JSON text, fixture files, change lists.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "adapters/common/field_change.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/record/writer.hpp"

namespace velquor::adapters::testing {

inline json::Value value_of(std::string_view text) {
  auto value = json::read(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

// Empty text means no value, matching the test tables that use "" for a removal.
inline std::optional<json::Value> maybe(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return value_of(text);
}

// The file is read in binary mode, so CR LF and byte-order marks in fixtures reach tests
// unchanged. A missing file fails the expectation and gives an empty string.
inline std::string fixture(std::string_view name) {
  std::ifstream in(std::string(VELQUOR_FIXTURES_DIR) + "/adapters/" + std::string(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string compact(const json::Value& value) { return json::to_compact(value); }

}  // namespace velquor::adapters::testing
