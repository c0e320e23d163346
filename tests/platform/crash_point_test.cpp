// Crash points: a child process dies by SIGKILL exactly at the named point's chosen occurrence.

#include "platform/crash_point.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace velquor::platform {
namespace {

struct Outcome {
  std::string reached;  // one digit per point passed, in order
  bool killed = false;
};

// A child that passes "step.a" and "step.b" in turn five times each, writing the round number to a
// pipe just before each "step.b".
Outcome run_child(const char* wanted) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    if (wanted != nullptr) ::setenv(std::string(crash_point_variable).c_str(), wanted, 1);
    for (char round = '1'; round <= '5'; ++round) {
      crash_point("step.a");
      (void)!::write(pipe_ends[1], &round, 1);
      crash_point("step.b");
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  Outcome outcome;
  char byte = 0;
  while (::read(pipe_ends[0], &byte, 1) == 1) outcome.reached.push_back(byte);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return outcome;
}

TEST(CrashPoint, KillsTheProcessAtTheNamedOccurrence) {
  const struct {
    const char* wanted;
    std::string reached;
    bool killed;
  } cases[] = {
      {nullptr, "12345", false},       // no variable: every point passes
      {"", "12345", false},
      {"step.c", "12345", false},      // a point that is never reached
      {"step.b", "1", true},           // the first occurrence
      {"step.b#3", "123", true},       // the third
      {"step.a#2", "1", true},         // killed before round 2 is written
      {"step.b#6", "12345", false},    // more than the process reaches
      {"step", "12345", false},        // names compare whole
  };
  for (const auto& c : cases) {
    const Outcome outcome = run_child(c.wanted);
    EXPECT_EQ(outcome.reached, c.reached) << (c.wanted ? c.wanted : "(unset)");
    EXPECT_EQ(outcome.killed, c.killed) << (c.wanted ? c.wanted : "(unset)");
  }
}

}  // namespace
}  // namespace velquor::platform
