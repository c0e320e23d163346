#include "platform/crash_point.hpp"

#if VELQUOR_TEST_HOOKS

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velquor::platform {

namespace {

// "name" or "name#N" -> the name and the occurrence (1 when not given or not a number above 0).
std::pair<std::string_view, unsigned long> parse(std::string_view wanted) {
  const auto hash = wanted.rfind('#');
  if (hash == std::string_view::npos) return {wanted, 1};
  const std::string number(wanted.substr(hash + 1));
  const unsigned long occurrence = std::strtoul(number.c_str(), nullptr, 10);
  return {wanted.substr(0, hash), occurrence == 0 ? 1 : occurrence};
}

[[noreturn]] void kill_now() {
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 137);
#else
  ::kill(::getpid(), SIGKILL);
#endif
  std::abort();
}

}  // namespace

void crash_point(std::string_view name) {
  // Looked up at every point, not once: a test sets the variable in a child it has just forked.
  const char* text = std::getenv(std::string(crash_point_variable).c_str());
  if (text == nullptr) return;
  const auto [wanted, occurrence] = parse(text);
  if (wanted != name) return;
  static std::mutex mutex;
  static std::map<std::string, unsigned long, std::less<>> reached;
  const std::lock_guard lock(mutex);
  if (++reached[std::string(name)] == occurrence) kill_now();
}

}  // namespace velquor::platform

#endif
