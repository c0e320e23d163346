/*
 * Checks current_process_id against getpid and process_is_running on this process, on init, on a
 * reaped child, and on the ids 0 and 0xFFFFFFFF.
 */
#include "platform/process_id.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquor::platform {
namespace {

TEST(ProcessId, TellsRunningFromEndedProcesses) {
  EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(::getpid()));
  EXPECT_TRUE(process_is_running(current_process_id()));
  EXPECT_TRUE(process_is_running(1));  // init, which this user may not signal

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // waitpid has reaped the child, so its id no longer names a process, not even a zombie.
  EXPECT_FALSE(process_is_running(static_cast<std::uint32_t>(child)));

  EXPECT_FALSE(process_is_running(0));
  EXPECT_FALSE(process_is_running(0xFFFFFFFFu));
}

}  // namespace
}  // namespace velquor::platform
