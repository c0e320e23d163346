/*
 * Windows side of run_process and start_detached. create turns the spec into a command line (batch
 * files through cmd.exe), opens the null device and overlapped named pipes, lets the child inherit
 * only the handles it lists, and starts the child suspended. It then puts the child in a
 * kill-on-close job and only then resumes it. run_process waits on both stream events and the
 * process handle with WaitForMultipleObjects until the deadline, and advance drains each finished
 * read and starts the next. finish kills the tree on any end but a clean exit, cancels pending
 * reads and waits for the child; the job handle closing on return ends whatever is left.
 */
#include "platform/process/process.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include "platform/process/windows_command_line.hpp"
#include "platform/windows/wide_text.hpp"

namespace velquor::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

class Handle {
 public:
  Handle() = default;
  // INVALID_HANDLE_VALUE (failed CreateFileW and CreateNamedPipeW) and null (failed
  // CreateJobObjectW) both become an empty Handle, so one bool test covers every failure.
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The system folder (System32) as the system reports it; never taken from the environment.
std::wstring system_directory() {
  std::array<wchar_t, MAX_PATH + 1> buffer{};
  const UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  // Zero means failure, and a length at or above the buffer size is the size the system needed, so
  // the path did not fit; callers treat the empty result as a refusal.
  if (length == 0 || length >= buffer.size()) return {};
  return std::wstring(buffer.data(), length);
}

// Marks handles inheritable, but create still passes an explicit handle list, so only the handles
// on that list reach the child.
SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

Handle open_null_device() {
  SECURITY_ATTRIBUTES attributes = inheritable();
  // Opened for both reading and writing, so one handle serves as standard input and as any output
  // stream that is not piped.
  return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                            OPEN_EXISTING, 0, nullptr));
}

// A pipe whose reading end (ours) supports overlapped reads, so both streams and the exit can be
// awaited together on one thread; anonymous pipes cannot do that. The writing end is inheritable.
struct Pipe {
  Handle read;
  Handle write;
};

tl::expected<Pipe, std::error_code> make_pipe() {
  // Process id, a per-process counter and the tick count keep names distinct; with
  // FILE_FLAG_FIRST_PIPE_INSTANCE and one instance, creation fails rather than joining a pipe some
  // other process already made under that name.
  static std::atomic<unsigned long> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\velquor-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
  Pipe pipe;
  pipe.read = Handle(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                      4096, 4096, 0, nullptr));
  if (!pipe.read) return tl::unexpected(last_error());
  SECURITY_ATTRIBUTES attributes = inheritable();
  // The child's end is opened without FILE_FLAG_OVERLAPPED, so the child writes to it normally. On
  // failure the read end closes when pipe goes out of scope.
  pipe.write = Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes, OPEN_EXISTING, 0, nullptr));
  if (!pipe.write) return tl::unexpected(last_error());
  return pipe;
}

// Codes that match neither branch keep the default kind, system.
StartError start_error(DWORD code) {
  StartError error;
  error.error = std::error_code(static_cast<int>(code), std::system_category());
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    error.kind = StartError::Kind::not_found;
  } else if (code == ERROR_ACCESS_DENIED || code == ERROR_BAD_EXE_FORMAT || code == ERROR_EXE_MACHINE_TYPE_MISMATCH) {
    error.kind = StartError::Kind::not_executable;
  }
  return error;
}

// "name=value" entries, each ended by a NUL, and one more NUL at the end.
std::wstring environment_block(const EnvironmentBlock& entries) {
  std::wstring block;
  for (const auto& [name, value] : entries) {
    block += windows::to_wide(name);
    block += L'=';
    block += windows::to_wide(value);
    block += L'\0';
  }
  // An empty list still needs two NULs, so this yields "\0\0" rather than a single NUL.
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

struct CommandLine {
  std::wstring application;
  std::wstring line;
};

// A batch file goes through cmd.exe named by its full path, with everything escaped for it.
std::optional<CommandLine> command_line(const ProcessSpec& spec) {
  if (is_batch_file(spec.program)) {
    const std::wstring system = system_directory();
    auto line = batch_command_line(spec.program, spec.arguments);
    // No system folder or a refused line both come back as nullopt, which create reports as
    // unsafe_command.
    if (system.empty() || !line) return std::nullopt;
    return CommandLine{system + L"\\cmd.exe", windows::to_wide(*line)};
  }
  auto line = windows_command_line(spec.program, spec.arguments);
  if (!line) return std::nullopt;
  return CommandLine{windows::to_wide(spec.program), windows::to_wide(*line)};
}

struct Started {
  Handle process;
  Handle thread;
  DWORD process_id = 0;
  Handle job;
  Handle out;
  Handle err;
};

// Creates the process suspended, puts it into a Job Object that ends every process of the tree
// when the job's last handle closes, and only then lets it run, so nothing it starts escapes.
StartResult<Started> create(const ProcessSpec& spec, bool detached) {
  auto command = command_line(spec);
  if (!command) return tl::unexpected(StartError{StartError::Kind::unsafe_command, {}});

  Started started;
  // A tool in its own console uses that console's streams; every other child gets the null
  // device or our pipes.
  const bool redirect = !(detached && spec.new_console);
  Handle null_device;
  std::optional<Pipe> out_pipe;
  std::optional<Pipe> err_pipe;
  if (redirect) {
    null_device = open_null_device();
    if (!null_device) return tl::unexpected(StartError{StartError::Kind::system, last_error()});
    // A detached child never gets pipes, since nobody would read them.
    if (!detached && spec.standard_output == OutputMode::pipe) {
      auto pipe = make_pipe();
      if (!pipe) return tl::unexpected(StartError{StartError::Kind::system, pipe.error()});
      out_pipe = std::move(*pipe);
    }
    if (!detached && spec.standard_error == OutputMode::pipe) {
      auto pipe = make_pipe();
      if (!pipe) return tl::unexpected(StartError{StartError::Kind::system, pipe.error()});
      err_pipe = std::move(*pipe);
    }
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  std::vector<HANDLE> inherited;
  if (redirect) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_device.get();
    startup.StartupInfo.hStdOutput = out_pipe ? out_pipe->write.get() : null_device.get();
    startup.StartupInfo.hStdError = err_pipe ? err_pipe->write.get() : null_device.get();
    // The null device can fill all three slots, so each handle goes into the inherit list once.
    for (HANDLE handle : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput, startup.StartupInfo.hStdError}) {
      if (std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) inherited.push_back(handle);
    }
  }

  // Only the handles listed here are inherited, whatever else of ours is inheritable.
  SIZE_T list_size = 0;
  // This call only reports the needed size; it is expected to fail, so its result is not checked.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::unique_ptr<char[]> list_storage(new char[list_size]);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.get());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
    return tl::unexpected(StartError{StartError::Kind::system, last_error()});
  }
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } list_guard{list};
  // With nothing to inherit (a detached tool in its own console) no list is set and
  // bInheritHandles below is FALSE.
  if (!inherited.empty() && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                       inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return tl::unexpected(StartError{StartError::Kind::system, last_error()});
  }
  startup.lpAttributeList = list;

  std::wstring environment;
  if (spec.environment) environment = environment_block(*spec.environment);
  std::wstring directory;
  if (spec.working_directory) directory = windows::to_wide(*spec.working_directory);
  // CreateProcessW may write into the command-line buffer, so it gets a mutable copy.
  std::wstring line = command->line;

  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  flags |= spec.new_console ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW;
  // Only a tracked child starts suspended; a detached one runs at once and never joins a job.
  if (!detached) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(command->application.c_str(), line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                      flags, spec.environment ? environment.data() : nullptr,
                      spec.working_directory ? directory.c_str() : nullptr, &startup.StartupInfo, &info)) {
    return tl::unexpected(start_error(GetLastError()));
  }
  started.process = Handle(info.hProcess);
  started.thread = Handle(info.hThread);
  started.process_id = info.dwProcessId;
  // A detached child's handles close when the caller drops the Started; that does not affect the
  // child.
  if (detached) return started;

  // If the job cannot be made or set up, job stays empty and run_process falls back to
  // taskkill_tree. An unassigned process is not in the job, so resetting it here kills nothing.
  started.job = Handle(CreateJobObjectW(nullptr, nullptr));
  if (started.job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(started.job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)) ||
        !AssignProcessToJobObject(started.job.get(), started.process.get())) {
      started.job.reset();
    }
  }
  // The child is resumed even without a job, so a start never leaves it suspended.
  ResumeThread(started.thread.get());
  started.thread.reset();
  // Our copies of the write ends close when out_pipe and err_pipe go out of scope here. After that
  // only the child and whatever inherited from it hold writers, so reads end with
  // ERROR_BROKEN_PIPE once they all close.
  if (out_pipe) started.out = std::move(out_pipe->read);
  if (err_pipe) started.err = std::move(err_pipe->read);
  return started;
}

// Without a job (the system refused one), taskkill by its full path ends the tree instead,
// allowed one second.
void taskkill_tree(DWORD process_id) {
  const std::wstring system = system_directory();
  if (system.empty()) return;
  ProcessSpec spec;
  spec.program = windows::from_wide(system + L"\\taskkill.exe");
  spec.arguments = {"/PID", std::to_string(process_id), "/T", "/F"};
  spec.standard_output = OutputMode::discard;
  spec.standard_error = OutputMode::discard;
  // taskkill runs through create like any tracked child, in a job of its own. If it is still
  // running after one second, it is terminated, and its job handle closes on return.
  auto killer = create(spec, false);
  if (!killer) return;
  WaitForSingleObject(killer->process.get(), 1000);
  TerminateProcess(killer->process.get(), 1);
}

// bytes and over_cap point into the RunOutcome being filled; event is the manual-reset event
// signalled when the overlapped read completes.
struct Stream {
  Handle pipe;
  std::size_t cap = 0;
  std::string* bytes = nullptr;
  bool* over_cap = nullptr;
  Handle event;
  OVERLAPPED overlapped{};
  std::array<char, 4096> buffer{};
  bool pending = false;

  bool open() const { return static_cast<bool>(pipe); }
};

enum class Step { waiting, ended, over_cap, failed };

// Takes what a finished read delivered and starts the next one, until a read stays pending.
Step advance(Stream& stream, std::error_code& error) {
  while (true) {
    DWORD got = 0;
    if (stream.pending) {
      if (!GetOverlappedResult(stream.pipe.get(), &stream.overlapped, &got, FALSE)) {
        const DWORD code = GetLastError();
        if (code == ERROR_IO_INCOMPLETE) return Step::waiting;
        stream.pending = false;
        if (code == ERROR_BROKEN_PIPE) return Step::ended;
        error = std::error_code(static_cast<int>(code), std::system_category());
        return Step::failed;
      }
      stream.pending = false;
      // Keeps exactly cap bytes. Example: cap 8192 with 8000 held and 193 delivered gives 8193 >
      // 8192, so 192 are appended and the stream is marked over its cap.
      if (stream.bytes->size() + got > stream.cap) {
        stream.bytes->append(stream.buffer.data(), stream.cap - stream.bytes->size());
        *stream.over_cap = true;
        return Step::over_cap;
      }
      stream.bytes->append(stream.buffer.data(), got);
    }
    // Asks for at most one byte past the cap, so a longer output is detected without reading more.
    // Example: cap 10 with 4 held asks for 7. Size never exceeds cap here, so the subtraction
    // cannot wrap.
    const std::size_t room = std::min(stream.cap + 1 - stream.bytes->size(), stream.buffer.size());
    ResetEvent(stream.event.get());
    stream.overlapped = OVERLAPPED{};
    stream.overlapped.hEvent = stream.event.get();
    // Set before ReadFile so that a read completing at once (TRUE) is collected by
    // GetOverlappedResult on the next loop turn.
    stream.pending = true;
    if (!ReadFile(stream.pipe.get(), stream.buffer.data(), static_cast<DWORD>(room), nullptr, &stream.overlapped)) {
      const DWORD code = GetLastError();
      if (code == ERROR_IO_PENDING) return Step::waiting;
      stream.pending = false;
      if (code == ERROR_BROKEN_PIPE) return Step::ended;
      error = std::error_code(static_cast<int>(code), std::system_category());
      return Step::failed;
    }
  }
}

// A pending read must be over before its buffer and OVERLAPPED go away.
void close_stream(Stream& stream) {
  // Cancels the read, then waits for it to finish (bWait TRUE) so the system no longer writes into
  // buffer or overlapped.
  if (stream.pending) {
    CancelIoEx(stream.pipe.get(), &stream.overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(stream.pipe.get(), &stream.overlapped, &ignored, TRUE);
    stream.pending = false;
  }
  stream.pipe.reset();
}

}  // namespace

StartResult<RunOutcome> run_process(const ProcessSpec& spec, const RunLimits& limits) {
  // Taken before create, so start-up time counts against the deadline.
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  auto started = create(spec, false);
  if (!started) return tl::unexpected(started.error());

  RunOutcome outcome;
  outcome.process_id = started->process_id;
  // streams[0] is standard output and streams[1] standard error; a stream sent to the null device
  // has no pipe and is skipped throughout.
  std::array<Stream, 2> streams;
  streams[0].pipe = std::move(started->out);
  streams[0].cap = limits.stdout_cap;
  streams[0].bytes = &outcome.standard_output;
  streams[0].over_cap = &outcome.stdout_over_cap;
  streams[1].pipe = std::move(started->err);
  streams[1].cap = limits.stderr_cap;
  streams[1].bytes = &outcome.standard_error;
  streams[1].over_cap = &outcome.stderr_over_cap;
  for (Stream& stream : streams) {
    // A failed CreateEventW leaves event empty, which the next loop reports as read_failed.
    if (stream.open()) stream.event = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }

  bool exited = false;
  // Kills first so pending reads end with the pipe, then closes the streams, then gives the
  // process handle up to five seconds to signal. After a clean exit nothing is killed here.
  const auto finish = [&](RunEnd end) {
    outcome.end = end;
    if (end != RunEnd::exited) {
      if (started->job) {
        TerminateJobObject(started->job.get(), 1);
      } else {
        taskkill_tree(started->process_id);
        TerminateProcess(started->process.get(), 1);
      }
    }
    for (Stream& stream : streams) close_stream(stream);
    WaitForSingleObject(started->process.get(), 5000);
    return outcome;
  };

  // Starts the first read on each stream before the wait loop, because only a pending read signals
  // its event.
  for (Stream& stream : streams) {
    if (!stream.open()) continue;
    if (!stream.event) {
      outcome.error = last_error();
      return finish(RunEnd::read_failed);
    }
    switch (advance(stream, outcome.error)) {
      case Step::waiting: break;
      case Step::ended: close_stream(stream); break;
      case Step::over_cap: return finish(RunEnd::output_limit);
      case Step::failed: return finish(RunEnd::read_failed);
    }
  }

  while (true) {
    // A clean end needs the process signalled and both pipes at their end; a descendant still
    // holding a write end keeps waiting until the deadline.
    if (exited && !streams[0].open() && !streams[1].open()) {
      DWORD code = 0;
      if (!GetExitCodeProcess(started->process.get(), &code)) {
        outcome.error = last_error();
        return finish(RunEnd::wait_failed);
      }
      outcome.exit_code = static_cast<int>(code);
      return finish(RunEnd::exited);
    }
    const auto now = Clock::now();
    if (now >= deadline) return finish(RunEnd::deadline);
    std::vector<HANDLE> waits;
    std::vector<Stream*> owners;
    for (Stream& stream : streams) {
      if (stream.open()) {
        waits.push_back(stream.event.get());
        owners.push_back(&stream);
      }
    }
    if (!exited) {
      waits.push_back(started->process.get());
      owners.push_back(nullptr);
    }
    // Rounded up so the wait does not wake just short of the deadline and spin; clamped so it fits
    // a DWORD and stays below INFINITE.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                                              static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF)));
    // A timeout goes back to the deadline check above, which then ends the run.
    if (woke == WAIT_TIMEOUT) continue;
    // Any value outside the signalled range, abandoned results included, counts as a failed wait.
    if (woke == WAIT_FAILED || woke >= WAIT_OBJECT_0 + waits.size()) {
      outcome.error = last_error();
      return finish(RunEnd::wait_failed);
    }
    // owners runs parallel to waits; the process handle, when present, is last and marked by null.
    Stream* owner = owners[woke - WAIT_OBJECT_0];
    if (owner == nullptr) {
      // A signalled process handle stays signalled, so it is left out of later waits.
      exited = true;
      continue;
    }
    switch (advance(*owner, outcome.error)) {
      case Step::waiting: break;
      case Step::ended: close_stream(*owner); break;
      case Step::over_cap: return finish(RunEnd::output_limit);
      case Step::failed: return finish(RunEnd::read_failed);
    }
  }
}

// The returned id is the child's; the handles in started close on return and the child keeps
// running.
StartResult<std::uint32_t> start_detached(const ProcessSpec& spec) {
  auto started = create(spec, true);
  if (!started) return tl::unexpected(started.error());
  return static_cast<std::uint32_t>(started->process_id);
}

}  // namespace velquor::platform
