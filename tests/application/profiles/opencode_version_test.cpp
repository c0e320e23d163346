#include <gtest/gtest.h>

#include "application/profiles/local_profile_service.hpp"
#include "application/profiles/profile_fixture.hpp"
#include "platform/clock.hpp"

namespace velquor::profiles {
namespace {

// The OpenCode version a switch relies on is asked again once 30 seconds have passed, and at
// once while no usable version is known.
TEST(OpenCodeVersion, IsCheckedAgainAfterThirtySeconds) {
  testing::ProfileMachine machine;
  platform::ManualClock clock;
  ProfileContext context = machine.context();
  context.clock = &clock;
  LocalProfileService service(std::move(context));

  EXPECT_TRUE(service.opencode_version_stale());
  service.record_opencode_version("1.4.0");
  clock.advance(std::chrono::seconds(29));
  EXPECT_FALSE(service.opencode_version_stale());
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(service.opencode_version_stale());

  service.record_opencode_version("unknown");  // no major version in it
  EXPECT_TRUE(service.opencode_version_stale());
}

}  // namespace
}  // namespace velquor::profiles
