// The request guard: the calling window's label, then the request id's shape.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/commands/request_guard.hpp"

namespace velquor::desktop {
namespace {

// A label and request id pair, with whether the guard should let it through.
struct GuardCase {
  std::string label;
  std::string request_id;
  bool passes;
};

// Accepted forms are hyphenated (mixed case allowed), 32 bare hex digits, the hyphenated form in
// braces, and the lowercase urn:uuid: prefix; the nil UUID passes too. Refused are braces around
// the bare form, surrounding spaces, an uppercase URN prefix, and any label other than exactly
// main.
TEST(RequestGuardTest, AcceptsTheFourUuidFormsFromTheMainWindowOnly) {
  const std::string hyphenated = "0B9F6C2E-3d41-4a5b-9c7d-1e2f3a4b5c6d";
  const std::vector<GuardCase> cases = {
      {"main", hyphenated, true},
      {"main", "0b9f6c2e3d414a5b9c7d1e2f3a4b5c6d", true},
      {"main", "{" + hyphenated + "}", true},
      {"main", "urn:uuid:" + hyphenated, true},
      {"main", "00000000-0000-0000-0000-000000000000", true},
      {"main", "abc", false},
      {"main", "", false},
      {"main", "{0b9f6c2e3d414a5b9c7d1e2f3a4b5c6d}", false},
      {"main", " " + hyphenated, false},
      {"main", hyphenated + " ", false},
      {"main", "URN:UUID:" + hyphenated, false},
      {"Main", hyphenated, false},
      {"main ", hyphenated, false},
      {"", hyphenated, false},
      {"settings", hyphenated, false},
  };
  for (const auto& c : cases) {
    const Status outcome = check_request_guard(c.label, c.request_id);
    EXPECT_EQ(outcome.has_value(), c.passes) << "label '" << c.label << "' id '" << c.request_id << "'";
    if (!outcome) {
      // Every failure, whether from the label or the id, gives the same non-retryable
      // INPUT_INVALID error, so these cases cannot tell which check refused.
      EXPECT_EQ(outcome.error(), make_app_error("INPUT_INVALID", "请求无效。", false));
    }
  }
}

}  // namespace
}  // namespace velquor::desktop
