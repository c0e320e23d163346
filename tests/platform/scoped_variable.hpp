#pragma once
// Sets a variable of this process for one test (or removes it, given nothing) where the platform
// layer reads them, and puts the old value back afterwards.

#include <optional>
#include <string>

#include "platform/environment.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide_text.hpp"
#else
#include <cstdlib>
#endif

namespace velquor::testing {

class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(platform::read_environment_variable(name_)) {
    set(value);
  }
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) const {
#ifdef _WIN32
    const std::wstring name = platform::windows::to_wide(name_);
    SetEnvironmentVariableW(name.c_str(), value ? platform::windows::to_wide(*value).c_str() : nullptr);
#else
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace velquor::testing
