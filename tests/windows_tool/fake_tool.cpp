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

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args(argv + 1, argv + count);
  LocalFree(argv);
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
    } else if (step == L"stderr") {
      write_all(GetStdHandle(STD_ERROR_HANDLE), utf8(value));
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
      std::wstring line = L"\"" + own_path() + L"\" pid-file \"" + value + L"\" sleep 60000";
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
