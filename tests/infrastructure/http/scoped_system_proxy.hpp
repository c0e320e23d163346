#pragma once
// Points the system's proxy setting at a proxy on 127.0.0.1 for one test, and puts the old
// setting back: the proxy variables on Linux (libcurl reads them), the user's Internet settings on
// Windows (WinHttpGetIEProxyConfigForCurrentUser reads their DefaultConnectionSettings record).

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velquor::testing {

#ifdef _WIN32
class ScopedSystemProxy {
 public:
  explicit ScopedSystemProxy(int proxy_port) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      std::abort();
    }
    DWORD size = 0;
    if (RegQueryValueExW(key_, value_name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      old_.emplace(size);
      RegQueryValueExW(key_, value_name, nullptr, nullptr, old_->data(), &size);
    }
    // The record: version, change counter, flags (direct, named proxy), then the proxy list, the
    // bypass list and the configuration script address, each as a length and its bytes.
    const std::string proxy = "127.0.0.1:" + std::to_string(proxy_port);
    std::vector<BYTE> record;
    const auto put = [&record](std::uint32_t value) {
      for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<BYTE>(value >> shift));
    };
    put(0x46);
    put(1);
    put(0x1 | 0x2);
    put(static_cast<std::uint32_t>(proxy.size()));
    record.insert(record.end(), proxy.begin(), proxy.end());
    put(0);
    put(0);
    record.resize(record.size() + 32, 0);
    RegSetValueExW(key_, value_name, 0, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
  }
  ~ScopedSystemProxy() {
    if (old_) {
      RegSetValueExW(key_, value_name, 0, REG_BINARY, old_->data(), static_cast<DWORD>(old_->size()));
    } else {
      RegDeleteValueW(key_, value_name);
    }
    RegCloseKey(key_);
  }
  ScopedSystemProxy(const ScopedSystemProxy&) = delete;
  ScopedSystemProxy& operator=(const ScopedSystemProxy&) = delete;

 private:
  static constexpr const wchar_t* key_path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const wchar_t* value_name = L"DefaultConnectionSettings";
  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> old_;
};
#else
class ScopedSystemProxy {
 public:
  explicit ScopedSystemProxy(int proxy_port) {
    set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy_port));
    set("no_proxy", "");
  }
  ~ScopedSystemProxy() {
    for (auto& [name, value] : old_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ScopedSystemProxy(const ScopedSystemProxy&) = delete;
  ScopedSystemProxy& operator=(const ScopedSystemProxy&) = delete;

 private:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    old_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> old_;
};
#endif

}  // namespace velquor::testing
