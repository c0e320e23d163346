#pragma once
// A stand-in for another program, described once for both systems: on POSIX it is written as an
// sh script, on Windows it is a copy of the Windows fake tool (tests/windows_tool) named like the
// program, with its steps in the file beside it. Tests of code that starts programs share their
// cases this way.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/temp_folder.hpp"

// Each system's process_gone and wait_for_pid_file.
#ifdef _WIN32
#include "platform/windows/windows_test_folder.hpp"
#else
#include <sys/stat.h>

#include "platform/process/fake_tools.hpp"
#endif

namespace velquor::testing {

class FakeProgram {
 public:
  // Writes the bytes to standard output or standard error.
  FakeProgram& print(std::string_view bytes) { return step("print", bytes); }
  FakeProgram& print_error(std::string_view bytes) { return step("stderr", bytes); }
  // Goes on only when its n-th argument (from 1) is the text, which holds no single quote; ends
  // with exit code 1 otherwise.
  FakeProgram& if_argument(int n, std::string_view text) { return step("if-arg", std::to_string(n), text); }
  // Goes on only when the variable holds the text (no single quote); ends with exit code 1 otherwise.
  FakeProgram& if_variable(std::string_view name, std::string_view text) { return step("if-env", name, text); }
  FakeProgram& exit_with(int code) { return step("exit", std::to_string(code)); }
  // Writes its own process id and a line break into the file.
  FakeProgram& write_pid(const std::filesystem::path& file) { return step("pid-file", file.string()); }
  // Starts a program of its own that writes its process id into the file and then sleeps for a
  // long time, and itself sleeps for a long time too: a hang that only killing the whole tree ends.
  FakeProgram& hang_with_child(const std::filesystem::path& pid_file) {
    pid_file_ = pid_file.string();
    return *this;
  }

  // Writes the program at `path` (on Windows with ".exe" added unless it is there) and gives its
  // path back.
  std::string write(const std::filesystem::path& path) const {
#ifdef _WIN32
    std::filesystem::path program = path;
    if (program.extension() != ".exe") program += ".exe";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(VELQUOR_WINDOWS_FAKE_TOOL, program, std::filesystem::copy_options::overwrite_existing);
    std::string steps;
    for (const auto& [name, values] : steps_) {
      steps += name;
      for (const std::string& value : values) steps += " " + escaped(value);
      steps += "\n";
    }
    if (pid_file_) steps += "spawn " + escaped(*pid_file_) + "\nsleep 600000\n";
    std::filesystem::path step_file = program;
    write_file(step_file.replace_extension(".steps"), steps);
    return program.string();
#else
    std::string script = "#!/bin/sh\n";
    for (const auto& [name, values] : steps_) {
      if (name == "print") script += "printf '" + octal(values[0]) + "'\n";
      if (name == "stderr") script += "printf '" + octal(values[0]) + "' >&2\n";
      if (name == "if-arg") script += "[ \"$" + values[0] + "\" = '" + values[1] + "' ] || exit 1\n";
      if (name == "if-env") script += "[ \"$" + values[0] + "\" = '" + values[1] + "' ] || exit 1\n";
      if (name == "exit") script += "exit " + values[0] + "\n";
      if (name == "pid-file") script += "echo $$ > '" + values[0] + "'\n";
    }
    if (pid_file_) script += "sleep 1000 & echo $! > '" + *pid_file_ + "'\nsleep 1000\n";
    write_file(path, script);
    ::chmod(path.c_str(), 0755);
    return path.string();
#endif
  }

 private:
  FakeProgram& step(std::string_view name, std::string_view value, std::optional<std::string_view> second = {}) {
    std::vector<std::string> values{std::string(value)};
    if (second) values.emplace_back(*second);
    steps_.emplace_back(std::string(name), std::move(values));
    return *this;
  }
#ifdef _WIN32
  // The step file's form: every byte outside printable ASCII, a blank, '$' and '\' as \xHH.
  static std::string escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte > 0x20 && byte < 0x7F && c != '$' && c != '\\') {
        out += c;
      } else {
        constexpr char digits[] = "0123456789abcdef";
        out += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
      }
    }
    return out;
  }
#else
  // printf's form: every byte as an octal escape, so any bytes come out as they are.
  static std::string octal(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      out += std::string("\\") + static_cast<char>('0' + (byte >> 6)) + static_cast<char>('0' + ((byte >> 3) & 7)) +
             static_cast<char>('0' + (byte & 7));
    }
    return out;
  }
#endif

  std::vector<std::pair<std::string, std::vector<std::string>>> steps_;
  std::optional<std::string> pid_file_;
};

#ifdef _WIN32
// Whether the process has ended, waiting a few seconds at most for it.
inline bool process_gone(std::uint32_t pid) { return windows_process_gone(pid); }
#endif

}  // namespace velquor::testing
