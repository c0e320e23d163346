/*
 * Tests run_process and start_detached with small /bin/sh scripts written into a temporary folder.
 * run_process takes a ProcessSpec and RunLimits and returns a RunOutcome with how the run ended,
 * its exit code, both captured streams and the process id, or a StartError when the program cannot
 * start. The cases cover exit codes, stream caps, reading both streams at once, deadlines that
 * kill a whole tree, the exact passing of arguments, environment and folder, discarded streams,
 * start failures, and a detached start in a new session.
 */
#include "platform/process/process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/process/fake_tools.hpp"

namespace velquor::platform {
namespace {

using testing::TempFolder;
using testing::write_script;

// A 400 millisecond deadline for the tests that hang, with both streams capped at the same size.
RunLimits short_limits(std::size_t cap = 8192) {
  RunLimits limits;
  limits.deadline = std::chrono::milliseconds(400);
  limits.stdout_cap = cap;
  limits.stderr_cap = cap;
  return limits;
}

// A spec naming only the program and its arguments.
ProcessSpec spec_of(std::string program, std::vector<std::string> arguments = {}) {
  ProcessSpec spec;
  spec.program = std::move(program);
  spec.arguments = std::move(arguments);
  return spec;
}

// A start failure is recorded as a test failure, and a default outcome is returned so the
// remaining expectations still run.
RunOutcome run(const ProcessSpec& spec, const RunLimits& limits = RunLimits{}) {
  auto outcome = run_process(spec, limits);
  EXPECT_TRUE(outcome.has_value());
  return outcome.value_or(RunOutcome{});
}

TEST(RunProcess, ReadsBothStreamsAndTheExitCode) {
  TempFolder folder;
  struct Case {
    std::string_view body;
    RunEnd end;
    std::optional<int> exit_code;
    std::string out;
    std::string err;
  };
  // A byte 0xFF must come through untouched; a shell killed by signal 9 is reported as an ordinary
  // exit with code 128 + 9.
  const Case cases[] = {
      {"echo codex-cli 0.46.0", RunEnd::exited, 0, "codex-cli 0.46.0\n", ""},
      {"echo 1.2.3 >&2", RunEnd::exited, 0, "", "1.2.3\n"},
      {"echo 1.2.3; exit 1", RunEnd::exited, 1, "1.2.3\n", ""},
      {"printf 'a\\377b'; printf x >&2; exit 7", RunEnd::exited, 7, "a\xFF" "b", "x"},
      {"kill -9 $$", RunEnd::exited, 128 + 9, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const RunOutcome outcome = run(spec_of(write_script(folder.path(), "tool", c.body)));
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.standard_output, c.out);
    EXPECT_EQ(outcome.standard_error, c.err);
  }
}

TEST(RunProcess, CapsEachStreamAtItsLimit) {
  TempFolder folder;
  // head -c gives exact byte counts whatever the shell's printf does.
  const auto bytes = [&](std::size_t count, bool to_stderr) {
    return write_script(folder.path(), "tool-" + std::to_string(count) + (to_stderr ? "e" : "o"),
                        "head -c " + std::to_string(count) + " /dev/zero | tr '\\0' x" + (to_stderr ? " >&2" : ""));
  };
  for (const bool to_stderr : {false, true}) {
    SCOPED_TRACE(to_stderr ? "stderr" : "stdout");
    // 8192 bytes fit the cap exactly, so neither over-cap flag is set.
    const RunOutcome exact = run(spec_of(bytes(8192, to_stderr)));
    EXPECT_EQ(exact.end, RunEnd::exited);
    EXPECT_EQ((to_stderr ? exact.standard_error : exact.standard_output).size(), 8192u);
    EXPECT_FALSE(exact.stdout_over_cap || exact.stderr_over_cap);

    // One byte more ends the run with output_limit and no exit code, keeps the first 8192 bytes
    // and sets the flag of that stream only.
    const RunOutcome over = run(spec_of(bytes(8193, to_stderr)));
    EXPECT_EQ(over.end, RunEnd::output_limit);
    EXPECT_EQ(over.exit_code, std::nullopt);
    EXPECT_EQ((to_stderr ? over.standard_error : over.standard_output).size(), 8192u);
    EXPECT_EQ(to_stderr ? over.stderr_over_cap : over.stdout_over_cap, true);
  }
}

TEST(RunProcess, ReadsTheStreamsConcurrently) {
  // Far more than a pipe holds on standard error before anything on standard output: a reader
  // that waited on one stream alone would wait for ever.
  TempFolder folder;
  RunLimits limits;
  // The tiny standard output cap is not reached by "done\n", and standard error has room for all
  // 600000 bytes.
  limits.stdout_cap = 10;
  limits.stderr_cap = 1 << 20;
  const RunOutcome outcome =
      run(spec_of(write_script(folder.path(), "tool", "head -c 600000 /dev/zero >&2; echo done")), limits);
  EXPECT_EQ(outcome.end, RunEnd::exited);
  EXPECT_EQ(outcome.standard_output, "done\n");
  EXPECT_EQ(outcome.standard_error.size(), 600000u);
}

TEST(RunProcess, KillsAHungChildWithTheGrandchildItLeft) {
  TempFolder folder;
  const auto pid_file = folder / "grandchild.pid";
  // The backgrounded sleep writes its pid to the file named by the first argument, and the script
  // itself then hangs past the deadline.
  const std::string tool = write_script(folder.path(), "tool", "sleep 1000 & echo $! > \"$1\"\nsleep 1000");
  const RunOutcome outcome = run(spec_of(tool, {pid_file.string()}), short_limits());
  EXPECT_EQ(outcome.end, RunEnd::deadline);
  EXPECT_EQ(outcome.exit_code, std::nullopt);
  const std::uint32_t grandchild = testing::wait_for_pid_file(pid_file);
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(testing::process_gone(outcome.process_id));
  // Both the child and the grandchild it left must be gone, not just the direct child.
  EXPECT_TRUE(testing::process_gone(grandchild));
}

TEST(RunProcess, AGrandchildHoldingThePipeOpenRunsIntoTheDeadline) {
  // The child is gone, but its stream has not ended: the run waits for the end, then kills.
  TempFolder folder;
  const auto pid_file = folder / "grandchild.pid";
  const std::string tool = write_script(folder.path(), "tool", "sleep 1000 & echo $! > \"$1\"\necho 1.2.3");
  const RunOutcome outcome = run(spec_of(tool, {pid_file.string()}), short_limits());
  EXPECT_EQ(outcome.end, RunEnd::deadline);
  // Output written before the deadline is kept in the outcome.
  EXPECT_EQ(outcome.standard_output, "1.2.3\n");
  EXPECT_TRUE(testing::process_gone(testing::wait_for_pid_file(pid_file)));
}

TEST(RunProcess, NothingTheChildStartedOutlivesACleanRun) {
  TempFolder folder;
  const auto pid_file = folder / "grandchild.pid";
  // The grandchild sends its streams to the null device, so the pipes close when the script ends
  // and the run exits normally, yet the grandchild must still be killed.
  const std::string tool =
      write_script(folder.path(), "tool", "sleep 1000 >/dev/null 2>&1 & echo $! > \"$1\"\necho 1.2.3");
  const RunOutcome outcome = run(spec_of(tool, {pid_file.string()}));
  EXPECT_EQ(outcome.end, RunEnd::exited);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(testing::process_gone(testing::wait_for_pid_file(pid_file)));
}

TEST(RunProcess, PassesArgumentsEnvironmentAndFolderAsGiven) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "work dir");
  ProcessSpec spec;
  spec.program = write_script(folder.path(), "tool",
                              "printf '[%s]' \"$@\"; echo; pwd; /usr/bin/env | /usr/bin/sort; read line && echo got input");
  // Blanks, an empty string, "$HOME", quotes and "*" must reach the program literally, with no
  // shell expansion.
  spec.arguments = {"--version", "a b", "", "$HOME", "'\"", "*"};
  // This block is the whole environment: HOME is absent from the output below.
  spec.environment = EnvironmentBlock{{"NO_COLOR", "1"}, {"EMPTY", ""}, {"PATH", "/usr/bin:/bin"}};
  spec.working_directory = (folder / "work dir").string();
  const RunOutcome outcome = run(spec);
  EXPECT_EQ(outcome.end, RunEnd::exited);
  const std::string expected_folder = std::filesystem::canonical(folder / "work dir").string();
  // sh adds PWD (and some shells OLDPWD/SHLVL) of its own; the given variables are the only others.
  EXPECT_EQ(outcome.standard_output.substr(0, outcome.standard_output.find('\n')), "[--version][a b][][$HOME]['\"][*]");
  EXPECT_NE(outcome.standard_output.find("\n" + expected_folder + "\n"), std::string::npos);
  EXPECT_NE(outcome.standard_output.find("\nEMPTY=\n"), std::string::npos);
  EXPECT_NE(outcome.standard_output.find("\nNO_COLOR=1\n"), std::string::npos);
  EXPECT_EQ(outcome.standard_output.find("HOME="), std::string::npos);
  EXPECT_EQ(outcome.standard_output.find("got input"), std::string::npos);  // standard input is the null device
}

TEST(RunProcess, DiscardedStreamsAreNotRead) {
  TempFolder folder;
  ProcessSpec spec = spec_of(write_script(folder.path(), "tool", "echo out; echo err >&2"));
  // A discarded standard error is left empty in the outcome.
  spec.standard_error = OutputMode::discard;
  const RunOutcome outcome = run(spec);
  EXPECT_EQ(outcome.standard_output, "out\n");
  EXPECT_EQ(outcome.standard_error, "");
}

TEST(RunProcess, TellsWhyAProgramCannotStart) {
  TempFolder folder;
  testing::write_file(folder / "plain", "#!/bin/sh\necho no\n");
  ::chmod((folder / "plain").c_str(), 0644);
  const struct {
    std::string program;
    StartError::Kind kind;
  } cases[] = {
      {(folder / "missing").string(), StartError::Kind::not_found},
      {(folder / "plain").string(), StartError::Kind::not_executable},
      {folder.path().string(), StartError::Kind::not_executable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto outcome = run_process(spec_of(c.program), RunLimits{});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, c.kind);
  }
}

TEST(StartDetached, LeavesTheProgramRunningInASessionOfItsOwn) {
  TempFolder folder;
  const auto done = folder / "done";
  // The script writes field 6 of its own /proc stat line, its session id, to a .tmp file and
  // renames it, so the file appears only once complete.
  ProcessSpec spec = spec_of(write_script(folder.path(), "tool", "cut -d' ' -f6 /proc/$$/stat > \"$1.tmp\"; mv \"$1.tmp\" \"$1\""));
  spec.arguments = {done.string()};
  auto pid = start_detached(spec);
  ASSERT_TRUE(pid.has_value());
  // Waits up to about five seconds for the detached program to write its file.
  for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Its session id equals its own pid, so it leads a new session, one that differs from the test's
  // own.
  EXPECT_EQ(testing::read_file(done), std::to_string(*pid) + "\n");
  EXPECT_NE(::getsid(0), static_cast<pid_t>(*pid));
}

}  // namespace
}  // namespace velquor::platform
