// Starting, killing and waiting for the lock helper on Windows.

#include <windows.h>

#include <stdexcept>

#include "infrastructure/locks/lock_helper.hpp"

namespace velquor::testing {
namespace {

std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// This program's environment with the helper's variables after it, as CreateProcessW takes it.
std::wstring environment_block(const std::vector<std::string>& added) {
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) block.append(entry).push_back(L'\0');
  FreeEnvironmentStringsW(own);
  for (const std::string& variable : added) block.append(wide(variable)).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

LockHelper::LockHelper(HelperAction action, const std::filesystem::path& target) {
  control_ = control_folder_.path();
  std::wstring program(32768, L'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
  std::wstring line = L"\"" + program + L"\"";
  std::wstring environment = environment_block(variables(action, target));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                      environment.data(), nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start the lock helper");
  }
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  pid_ = process.dwProcessId;
  alive_ = true;
  wait_until_ready(action);
}

LockHelper::~LockHelper() {
  if (alive_) kill();
  if (process_ != nullptr) CloseHandle(process_);
}

void LockHelper::kill() {
  TerminateProcess(process_, 137);
  wait();
}

int LockHelper::wait() {
  if (!alive_) return exit_code_;
  DWORD code = 0;
  if (WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &code)) {
    alive_ = false;
    exit_code_ = static_cast<int>(code);
  }
  return exit_code_;
}

}  // namespace velquor::testing
