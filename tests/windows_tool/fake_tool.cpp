// A small Windows program that stands in for other programs in the Windows process tests (there is
// no /bin/sh to write scripts for). Each run does the steps its arguments name, in order:
//   print-args           writes every argument after "--" on a line of its own, as UTF-8
//   output <n>           writes n bytes "x" to standard output
//   stderr <text>        writes the text to standard error
//   env <name>           writes the variable's value, or "<unset>"
//   pid-file <path>      writes its own process id and a line break into the file
//   spawn <pid-file>     starts itself with "pid-file <pid-file> sleep 60000", without standard
//                        handles, and goes on at once
//   wait-for <path>      waits (ten seconds at most) until the file holds a line
//   sleep <ms>           waits
//   exit <code>          ends with the code
//   print <bytes>        writes the bytes to standard output
//   if-arg <n> <text>    ends with 1 unless the n-th argument of the command line is the text
//   if-env <name> <text> ends with 1 unless the variable holds the text
// A copy of the program named like another (codex.exe) takes its steps from the file beside it
// with the same name and ".steps" (codex.steps), one "step value..." a line, values with \n, \r,
// \\, \xHH and $1..$9 (the command line's arguments); its command line is then only its
// arguments. A program started by "spawn" gets "--no-step-file" first and reads no such file.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  return out;
}

void write_all(HANDLE handle, const std::string& bytes) {
  DWORD written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += written) {
    if (!WriteFile(handle, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &written, nullptr)) return;
  }
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// A value of the step file: its escapes undone and $1..$9 replaced by the arguments.
std::string unescape(const std::string& text, const std::vector<std::wstring>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '$' && next >= '1' && next <= '9') {
      const std::size_t index = static_cast<std::size_t>(next - '1');
      if (index < arguments.size()) out += utf8(arguments[index]);
      ++i;
    } else if (text[i] == '\\' && next == 'n') {
      out += '\n', ++i;
    } else if (text[i] == '\\' && next == 'r') {
      out += '\r', ++i;
    } else if (text[i] == '\\' && next == 'x' && i + 3 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)), i += 3;
    } else if (text[i] == '\\' && next == '\\') {
      out += '\\', ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The steps of the file beside this copy of the program, each as its name and its values (bytes).
std::vector<std::string> file_steps(const std::vector<std::wstring>& arguments, bool& found) {
  std::wstring path = own_path();
  path = path.substr(0, path.size() - 4) + L".steps";
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  found = file != INVALID_HANDLE_VALUE;
  if (!found) return {};
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // The step's name, then the rest of the line: one value, or for if-arg and if-env two.
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    steps.push_back(name);
    if (blank == std::string::npos) continue;
    std::string rest = line.substr(blank + 1);
    if (name == "if-arg" || name == "if-env") {
      const std::size_t second = rest.find(' ');
      steps.push_back(unescape(rest.substr(0, second), arguments));
      rest = second == std::string::npos ? std::string() : rest.substr(second + 1);
    }
    steps.push_back(unescape(rest, arguments));
  }
  return steps;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> command_line(argv + 1, argv + count);
  LocalFree(argv);
  bool from_file = false;
  std::vector<std::string> byte_steps;
  if (!command_line.empty() && command_line[0] == L"--no-step-file") {
    command_line.erase(command_line.begin());
  } else {
    byte_steps = file_steps(command_line, from_file);
  }
  std::vector<std::wstring> args;
  if (from_file) {
    for (const std::string& step : byte_steps) args.push_back(wide(step));
  } else {
    args = command_line;
  }
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& step = args[i];
    const std::wstring value = i + 1 < args.size() ? args[i + 1] : L"";
    if (step == L"print-args") {
      for (std::size_t j = i + 1; j < args.size(); ++j) write_all(out, utf8(args[j]) + "\n");
      return 0;
    }
    ++i;
    if (step == L"output") {
      write_all(out, std::string(std::stoul(value), 'x'));
    } else if (step == L"print") {
      // From the step file the bytes as written there, not through UTF-16.
      write_all(out, from_file ? byte_steps[i] : utf8(value));
    } else if (step == L"stderr") {
      write_all(GetStdHandle(STD_ERROR_HANDLE), from_file ? byte_steps[i] : utf8(value));
    } else if (step == L"if-arg") {
      const std::size_t index = std::stoul(value);
      const std::wstring wanted = i + 1 < args.size() ? args[i + 1] : L"";
      ++i;
      if (index == 0 || index > command_line.size() || command_line[index - 1] != wanted) return 1;
    } else if (step == L"if-env") {
      const std::wstring wanted = i + 1 < args.size() ? args[i + 1] : L"";
      ++i;
      std::wstring buffer(32768, L'\0');
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(value.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (GetLastError() != ERROR_SUCCESS || buffer.substr(0, length) != wanted) return 1;
    } else if (step == L"env") {
      std::wstring buffer(32768, L'\0');
      const DWORD length = GetEnvironmentVariableW(value.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      write_all(out, length == 0 ? std::string("<unset>") : utf8(buffer.substr(0, length)));
    } else if (step == L"pid-file") {
      const HANDLE file = CreateFileW(value.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) return 90;
      write_all(file, std::to_string(GetCurrentProcessId()) + "\n");
      CloseHandle(file);
    } else if (step == L"spawn") {
      std::wstring line = L"\"" + own_path() + L"\" --no-step-file pid-file \"" + value + L"\" sleep 60000";
      // No standard handles: the child must not hold the caller's pipes open.
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      PROCESS_INFORMATION process{};
      if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process)) {
        return 91;
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else if (step == L"wait-for") {
      for (int round = 0; round < 1000; ++round) {
        const HANDLE file = CreateFileW(value.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        char last = 0;
        if (file != INVALID_HANDLE_VALUE) {
          char buffer[64];
          DWORD got = 0;
          if (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) last = buffer[got - 1];
          CloseHandle(file);
        }
        if (last == '\n') break;
        Sleep(10);
      }
    } else if (step == L"sleep") {
      Sleep(static_cast<DWORD>(std::stoul(value)));
    } else if (step == L"exit") {
      return std::stoi(value);
    } else {
      write_all(GetStdHandle(STD_ERROR_HANDLE), "unknown step\n");
      return 99;
    }
  }
  return 0;
}
