#pragma once
// Starting other programs and getting rid of them again. A program gets an argument vector (never
// a shell string), a cleared or given environment, a working folder and standard input on the null
// device; its two output streams are read at the same time, each up to a cap, under one deadline.
// A run that fails (deadline, output over a cap, a read or wait that fails) kills the child's whole
// tree: its own process group on POSIX, a Job Object on Windows. A child never outlives the call
// that started it, and on Windows it never opens a window unless a console is asked for.
//
// This layer reports what happened (exit code, bytes, which limit was hit, the system's error); the
// callers decide what that means for the product.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace velquor::platform {

using EnvironmentBlock = std::vector<std::pair<std::string, std::string>>;

enum class OutputMode {
  pipe,     // read by the caller, up to the stream's cap
  discard,  // the null device
};

struct ProcessSpec {
  // The executable's path (operating-system text). On Windows a path ending in .cmd or .bat
  // (compared without case) is started through the system's cmd.exe by its full path, with the
  // batch file's path and the arguments escaped for it; a path or argument that cannot be passed
  // safely refuses the start.
  std::string program;
  std::vector<std::string> arguments;
  // Exactly these variables (nothing inherited) when given; the application's own otherwise.
  std::optional<EnvironmentBlock> environment;
  // The application's own working folder when absent.
  std::optional<std::string> working_directory;
  OutputMode standard_output = OutputMode::pipe;
  OutputMode standard_error = OutputMode::pipe;
  // Windows only: a new console window of its own (a command-line tool launched for the user)
  // instead of no window at all.
  bool new_console = false;
};

struct RunLimits {
  std::chrono::milliseconds deadline{15000};
  // Bytes kept per piped stream; one byte more read tells the output is longer than the cap.
  std::size_t stdout_cap = 8192;
  std::size_t stderr_cap = 8192;
};

enum class RunEnd {
  exited,          // the child exited and both piped streams reached their end
  deadline,        // the deadline passed first
  output_limit,    // a piped stream delivered more than its cap (the rest was not read)
  read_failed,     // reading a stream failed
  wait_failed,     // waiting for the child failed
};

struct RunOutcome {
  RunEnd end = RunEnd::exited;
  // The exit code when the child was seen to exit on its own (on POSIX a child ended by a signal
  // reports 128 + the signal's number).
  std::optional<int> exit_code;
  std::string standard_output;  // at most stdout_cap bytes
  std::string standard_error;   // at most stderr_cap bytes
  bool stdout_over_cap = false;
  bool stderr_over_cap = false;
  std::error_code error;  // the system's error of read_failed or wait_failed
  // The process id the child had, for diagnostics and tests.
  std::uint32_t process_id = 0;
};

// Why a program could not be started.
struct StartError {
  enum class Kind {
    not_found,       // no such file
    not_executable,  // exists but cannot be run (permission, format)
    unsafe_command,  // Windows: a batch path or argument cmd.exe would misread
    system,          // the system refused for another reason (resources, pipes)
  };
  Kind kind = Kind::system;
  std::error_code error;
};

template <typename T>
using StartResult = tl::expected<T, StartError>;

// Starts the program, reads its piped streams and waits for its exit, all under one deadline.
// Every way out kills what is left of the child's tree (after a clean exit that is only what the
// child left running behind it), and the child has been reaped when this returns.
StartResult<RunOutcome> run_process(const ProcessSpec& spec, const RunLimits& limits);

// Starts the program for the user and does not wait for it: standard input and both output
// streams go to the null device (the spec's output modes are ignored; a tool in a new console
// keeps that console's), and the child is neither killed nor tracked afterwards.
StartResult<std::uint32_t> start_detached(const ProcessSpec& spec);

}  // namespace velquor::platform
