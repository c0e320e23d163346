/*
 * Starts child processes with posix_spawn, either run to completion with captured, capped output
 * and a deadline, or detached. run_process wraps the child in Child, whose destructor kills and
 * reaps it, then loops: drain each non-blocking pipe, check for exit without reaping, and poll the
 * pipes and the pidfd, or wait a 10 ms slice, until the deadline. Every way out of the loop goes
 * through finish, which kills the child's process group, closes the pipes and reaps, in that
 * order, so the group id still belongs to the child when it is signalled.
 */
#include "platform/process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

extern char** environ;

namespace velquor::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The generic category fits, because errno and posix_spawn's return codes are both POSIX error
// numbers.
std::error_code errno_code(int value) { return {value, std::generic_category()}; }

// Move-only owner of a descriptor, where -1 means none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Closes the descriptor it holds before taking over the other's.
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

tl::expected<Pipe, std::error_code> make_pipe() {
  int fds[2];
  // O_CLOEXEC keeps both ends out of other children; this child still gets the write end through
  // the dup2 file action, whose copy does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return tl::unexpected(errno_code(errno));
  Pipe pipe{Fd(fds[0]), Fd(fds[1])};
  ::fcntl(pipe.read.get(), F_SETFL, ::fcntl(pipe.read.get(), F_GETFL) | O_NONBLOCK);
  return pipe;
}

StartError start_error(int code) {
  StartError error;
  error.error = errno_code(code);
  // Codes not listed here leave the kind at its default.
  if (code == ENOENT || code == ENOTDIR) {
    error.kind = StartError::Kind::not_found;
  } else if (code == EACCES || code == ENOEXEC || code == EPERM || code == EISDIR) {
    error.kind = StartError::Kind::not_executable;
  }
  return error;
}

// The spawn attributes and file actions, released on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct Started {
  pid_t pid = -1;
  Fd out;
  Fd err;
};

// Spawns the child as the leader of a new process group (or, detached, of a new session), with
// default signal handling and an empty signal mask whatever the application set up.
StartResult<Started> spawn(const ProcessSpec& spec, bool detached) {
  SpawnSetup setup;
  Started started;
  std::optional<Pipe> out_pipe;
  std::optional<Pipe> err_pipe;

  // A detached child gets no pipes, so all its output goes to /dev/null.
  const bool pipe_out = !detached && spec.standard_output == OutputMode::pipe;
  const bool pipe_err = !detached && spec.standard_error == OutputMode::pipe;
  if (pipe_out) {
    auto pipe = make_pipe();
    if (!pipe) return tl::unexpected(StartError{StartError::Kind::system, pipe.error()});
    out_pipe = std::move(*pipe);
  }
  if (pipe_err) {
    auto pipe = make_pipe();
    if (!pipe) return tl::unexpected(StartError{StartError::Kind::system, pipe.error()});
    err_pipe = std::move(*pipe);
  }

  // The child never reads this process's standard input.
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out_pipe) {
    posix_spawn_file_actions_adddup2(&setup.actions, out_pipe->write.get(), STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (err_pipe) {
    posix_spawn_file_actions_adddup2(&setup.actions, err_pipe->write.get(), STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (spec.working_directory) {
    // The folder change happens in the child only, before the program runs.
    posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_directory->c_str());
  }

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (detached) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child's own pid its group id, which kill_tree relies on.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
  }
  posix_spawnattr_setflags(&setup.attributes, flags);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&setup.attributes, &empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  // These signals get their default action back in the child, even where the application ignores
  // or handles them.
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

  std::vector<char*> argv;
  // argv[0] is the program as given; the const_cast only satisfies the C interface, which does not
  // write through these pointers.
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const std::string& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // All entries are built before any pointer is taken, since growing the vector could move short
  // strings' characters.
  std::vector<std::string> entries;
  std::vector<char*> envp;
  if (spec.environment) {
    entries.reserve(spec.environment->size());
    for (const auto& [name, value] : *spec.environment) entries.push_back(name + "=" + value);
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  const int code = ::posix_spawn(&started.pid, spec.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                 spec.environment ? envp.data() : environ);
  if (code != 0) return tl::unexpected(start_error(code));
  // The write ends close when the pipes go out of scope, so this process keeps only read ends and
  // sees end of file once the child and its descendants close theirs.
  if (out_pipe) started.out = std::move(out_pipe->read);
  if (err_pipe) started.err = std::move(err_pipe->read);
  return started;
}

// The child until it has been reaped. While it has not been, its process id (and so its process
// group's id) cannot be handed to another process, so killing the group never hits a stranger.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    // pidfd_open fails on kernels without it and leaves -1; run_process then falls back to
    // checking every 10 ms.
    pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Terminates a child that still runs, with its group, and reaps it.
  ~Child() {
    if (reaped_) return;
    // Only a child that has not yet exited is killed before the reap.
    if (!exited()) kill_tree();
    reap();
  }

  int pidfd() const { return pidfd_.get(); }

  // Whether the child has exited, without reaping it.
  bool exited() {
    if (exited_) return true;
    siginfo_t info{};
    // WNOHANG returns at once, and WNOWAIT leaves the child waitable, so its pid stays taken until
    // reap.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      wait_error_ = errno_code(errno);
      return false;
    }
    // si_pid stays 0 while the child still runs.
    if (info.si_pid == pid_) {
      exited_ = true;
      // A signal death becomes 128 plus the signal number, as shells report it, so SIGKILL gives
      // 137.
      exit_code_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }
    return exited_;
  }
  std::optional<int> exit_code() const { return exit_code_; }
  std::error_code wait_error() const { return wait_error_; }

  // SIGKILL to the whole group: the child and everything it started that stayed in the group.
  void kill_tree() {
    // A negative pid addresses the group whose id is the child's pid, which spawn made the child
    // lead. Nothing is sent after the reap, so a reused pid is never signalled.
    if (!reaped_) ::kill(-pid_, SIGKILL);
  }

  void reap() {
    if (reaped_) return;
    int status = 0;
    // Retries only on EINTR; any other failure still marks the child reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

 private:
  pid_t pid_;
  Fd pidfd_;
  bool exited_ = false;
  bool reaped_ = false;
  std::optional<int> exit_code_;
  std::error_code wait_error_;
};

// One output pipe: its read end, its byte cap, and where its bytes and overflow flag go in the
// outcome.
struct Stream {
  Fd fd;
  std::size_t cap = 0;
  std::string* bytes = nullptr;
  bool* over_cap = nullptr;
};

enum class Drain { more, ended, over_cap, failed };

// Reads what is there without blocking, keeping at most cap bytes and noticing one more.
Drain drain(Stream& stream, std::error_code& error) {
  std::array<char, 4096> buffer;
  while (true) {
    // At most one byte past the cap is read, which is enough to tell the output is longer: with
    // cap 10 and 8 kept, at most 3 are read.
    const std::size_t room = stream.cap + 1 - stream.bytes->size();
    const ssize_t got = ::read(stream.fd.get(), buffer.data(), std::min(room, buffer.size()));
    if (got > 0) {
      const auto count = static_cast<std::size_t>(got);
      // Keeps exactly cap bytes and reports the overflow.
      if (stream.bytes->size() + count > stream.cap) {
        stream.bytes->append(buffer.data(), stream.cap - stream.bytes->size());
        *stream.over_cap = true;
        return Drain::over_cap;
      }
      stream.bytes->append(buffer.data(), count);
      continue;
    }
    if (got == 0) return Drain::ended;
    if (errno == EINTR) continue;
    // Nothing more to read for now, but the pipe is still open.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Drain::more;
    error = errno_code(errno);
    return Drain::failed;
  }
}

}  // namespace

StartResult<RunOutcome> run_process(const ProcessSpec& spec, const RunLimits& limits) {
  // The deadline counts from before the spawn.
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  auto started = spawn(spec, false);
  if (!started) return tl::unexpected(started.error());

  RunOutcome outcome;
  outcome.process_id = static_cast<std::uint32_t>(started->pid);
  // Constructed right after a successful spawn, so every later return kills and reaps the child.
  Child child(started->pid);
  std::array<Stream, 2> streams = {
      Stream{std::move(started->out), limits.stdout_cap, &outcome.standard_output, &outcome.stdout_over_cap},
      Stream{std::move(started->err), limits.stderr_cap, &outcome.standard_error, &outcome.stderr_over_cap}};

  const auto finish = [&](RunEnd end) {
    outcome.end = end;
    // Also after a clean exit: whatever the child left running in its group goes with it.
    child.kill_tree();
    // The read ends close before the reap, so any writer outside the group gets an error instead
    // of blocking on a full pipe.
    for (Stream& stream : streams) stream.fd.reset();
    child.reap();
    return outcome;
  };

  while (true) {
    for (Stream& stream : streams) {
      if (!stream.fd) continue;
      // Both pipes are drained before the exit is checked, so output written just before exiting
      // is kept.
      switch (drain(stream, outcome.error)) {
        case Drain::more: break;
        case Drain::ended: stream.fd.reset(); break;
        // Output beyond the cap ends the run at once.
        case Drain::over_cap: return finish(RunEnd::output_limit);
        case Drain::failed: return finish(RunEnd::read_failed);
      }
    }
    const bool streams_done = !streams[0].fd && !streams[1].fd;
    if (child.exited()) {
      // An exited child whose pipes are still open, held by a descendant, is waited on until they
      // close or the deadline passes.
      if (streams_done) {
        outcome.exit_code = child.exit_code();
        return finish(RunEnd::exited);
      }
    } else if (child.wait_error()) {
      outcome.error = child.wait_error();
      return finish(RunEnd::wait_failed);
    }

    const auto now = Clock::now();
    if (now >= deadline) return finish(RunEnd::deadline);
    std::vector<pollfd> watched;
    for (const Stream& stream : streams) {
      if (stream.fd) watched.push_back(pollfd{stream.fd.get(), POLLIN, 0});
    }
    // Without a pidfd (older kernels), the exit is looked at again every few milliseconds.
    int slice = -1;
    // Once the child has exited, only the pipes are watched, with no slice, until they close or
    // the deadline passes.
    if (!child.exited()) {
      if (child.pidfd() >= 0) {
        watched.push_back(pollfd{child.pidfd(), POLLIN, 0});
      } else {
        slice = 10;
      }
    }
    // Rounded up so the poll does not wake just short of the deadline: 2.3 ms left polls for 3 ms.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (slice >= 0) left = std::min<long long>(left, slice);
    // An interrupted poll just goes round the loop again.
    if (::poll(watched.data(), watched.size(), static_cast<int>(left)) < 0 && errno != EINTR) {
      outcome.error = errno_code(errno);
      return finish(RunEnd::wait_failed);
    }
  }
}

// Returns as soon as the child is spawned; the pid is reported, but the child is not tracked
// afterwards.
StartResult<std::uint32_t> start_detached(const ProcessSpec& spec) {
  auto started = spawn(spec, true);
  if (!started) return tl::unexpected(started.error());
  const pid_t pid = started->pid;
  // Reaped in the background so that it leaves no zombie; it is not waited for otherwise.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return static_cast<std::uint32_t>(pid);
}

}  // namespace velquor::platform
