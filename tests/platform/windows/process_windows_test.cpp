// The process layer on Windows for real: CreateProcessW with the command line built for the C
// runtime's parser, batch files through cmd.exe, and the Job Object that takes the child's whole
// tree down. The fake tool (tests/windows_tool) stands in for other programs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/process.hpp"
#include "platform/windows/windows_test_folder.hpp"

namespace velquor::platform {
namespace {

using testing::WindowsTestFolder;

ProcessSpec fake_tool(std::vector<std::string> arguments) {
  ProcessSpec spec;
  spec.program = VELQUOR_WINDOWS_FAKE_TOOL;
  spec.arguments = std::move(arguments);
  return spec;
}

RunOutcome run(const ProcessSpec& spec, RunLimits limits = {}) {
  auto outcome = run_process(spec, limits);
  if (!outcome) {
    ADD_FAILURE() << "start failed: " << static_cast<int>(outcome.error().kind) << " " << outcome.error().error.message();
    return {};
  }
  return std::move(*outcome);
}

// Arguments that each break a naive command line: blanks, quotes, trailing backslashes, the empty
// argument, characters the shell would read, and text outside ASCII.
const std::vector<std::string> awkward_arguments = {
    "plain",           "two words",      "",  "tab\there", "quote\"inside", "\"",           "back\\slash\\",
    "back\\\\\"quote", "ends with \\",   "%PATH%",        "a&b|c<d>e^f", "!bang!",     "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9",
};

TEST(WindowsProcess, ArgumentsArriveExactlyAndOutputsAreCaptured) {
  std::vector<std::string> arguments = {"print-args"};
  arguments.insert(arguments.end(), awkward_arguments.begin(), awkward_arguments.end());
  const RunOutcome outcome = run(fake_tool(arguments));
  EXPECT_EQ(outcome.end, RunEnd::exited);
  EXPECT_EQ(outcome.exit_code, 0);
  std::string expected;
  for (const std::string& argument : awkward_arguments) expected += argument + "\n";
  EXPECT_EQ(outcome.standard_output, expected);

  const RunOutcome failing = run(fake_tool({"stderr", "went wrong", "exit", "7"}));
  EXPECT_EQ(failing.end, RunEnd::exited);
  EXPECT_EQ(failing.exit_code, 7);
  EXPECT_EQ(failing.standard_error, "went wrong");
}

TEST(WindowsProcess, GivenEnvironmentIsTheWholeEnvironment) {
  ProcessSpec spec = fake_tool({"env", "VELQUOR_GIVEN", "env", "PATH"});
  spec.environment = EnvironmentBlock{{"VELQUOR_GIVEN", "\xC3\xA9t\xC3\xA9"}, {"SystemRoot", "C:\\windows"}};
  const RunOutcome outcome = run(spec);
  EXPECT_EQ(outcome.standard_output, "\xC3\xA9t\xC3\xA9<unset>");
}

TEST(WindowsProcess, BatchFilesRunThroughCmdWithTheirArgumentsIntact) {
  WindowsTestFolder folder;
  // The batch file hands its arguments on to the fake tool, which prints them as it got them.
  // (Wine's cmd.exe expands % again inside the text %* stands for, which Windows' does not, so
  // the escaping of % is checked by the command-line tests only.)
  const std::string batch = folder.text("forward args.cmd");
  testing::write_text_file(folder.path() / "forward args.cmd",
                           std::string("@\"") + VELQUOR_WINDOWS_FAKE_TOOL + "\" print-args %*\r\n");
  ProcessSpec spec;
  spec.program = batch;
  spec.arguments = {"two words", "a&b|c", "x^y", "\"quoted\"", "\xC3\xA9"};
  const RunOutcome outcome = run(spec);
  EXPECT_EQ(outcome.end, RunEnd::exited);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.standard_output, "two words\na&b|c\nx^y\n\"quoted\"\n\xC3\xA9\n");

  // Line breaks cannot be passed to cmd.exe safely: the start is refused, nothing runs.
  spec.arguments = {"line\nbreak"};
  const auto refused = run_process(spec, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, StartError::Kind::unsafe_command);
}

TEST(WindowsProcess, DeadlineKillsTheWholeTree) {
  WindowsTestFolder folder;
  const auto child_pid_file = folder.path() / "child.pid";
  RunLimits limits;
  limits.deadline = std::chrono::milliseconds(1500);
  const RunOutcome outcome = run(fake_tool({"spawn", folder.text("child.pid"), "sleep", "60000"}), limits);
  EXPECT_EQ(outcome.end, RunEnd::deadline);
  EXPECT_FALSE(outcome.exit_code.has_value());
  const std::uint32_t child = testing::wait_for_pid_file(child_pid_file);
  ASSERT_NE(child, 0u);
  EXPECT_TRUE(testing::windows_process_gone(outcome.process_id));
  EXPECT_TRUE(testing::windows_process_gone(child));
}

TEST(WindowsProcess, WhatAChildLeavesBehindIsKilledAfterItExits) {
  WindowsTestFolder folder;
  const RunOutcome outcome = run(fake_tool({"spawn", folder.text("left.pid"), "wait-for", folder.text("left.pid"), "exit", "3"}));
  EXPECT_EQ(outcome.end, RunEnd::exited);
  EXPECT_EQ(outcome.exit_code, 3);
  const std::uint32_t left = testing::wait_for_pid_file(folder.path() / "left.pid");
  ASSERT_NE(left, 0u);
  EXPECT_TRUE(testing::windows_process_gone(left));
}

TEST(WindowsProcess, OutputOverItsCapEndsTheRun) {
  RunLimits limits;
  limits.stdout_cap = 1000;
  const RunOutcome outcome = run(fake_tool({"output", "200000", "sleep", "60000"}), limits);
  EXPECT_EQ(outcome.end, RunEnd::output_limit);
  EXPECT_TRUE(outcome.stdout_over_cap);
  EXPECT_EQ(outcome.standard_output.size(), 1000u);
  EXPECT_TRUE(testing::windows_process_gone(outcome.process_id));
}

TEST(WindowsProcess, MissingProgramIsNotFound) {
  WindowsTestFolder folder;
  ProcessSpec spec;
  spec.program = folder.text("no-such-tool.exe");
  const auto outcome = run_process(spec, {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, StartError::Kind::not_found);
}

}  // namespace
}  // namespace velquor::platform
