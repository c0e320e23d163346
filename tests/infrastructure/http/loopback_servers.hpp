#pragma once
// Real servers on 127.0.0.1 that stand in for remote services: cpp-httplib for plain HTTP and
// for TLS with certificates of a test CA that the openssl command line makes at test time, and a
// raw TCP server for replies no HTTP library would send.
//
// On Windows (the suites run under Wine) the servers run in the test process over Winsock. The
// Windows build has no TLS server library, so TLS is put in front of them by tests/tls_front, a
// Linux program that scripts/checks/windows-tests starts (Wine shares this machine's network):
// each TLS server asks it for a port that relays to the plain one. The test CA is trusted there
// through the current user's Root store of the throwaway Wine prefix, as WinHTTP trusts nothing
// else.

// First: on Windows it brings Winsock 2, which must come before windows.h.
#include <httplib.h>

#ifdef _WIN32
#include <wincrypt.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include "infrastructure/http/test_certificates.hpp"
#include "platform/files/temp_folder.hpp"
#endif

namespace velquor::testing {

#ifdef _WIN32
using Socket = SOCKET;
inline void close_socket(Socket socket) { ::closesocket(socket); }
constexpr int shut_both = SD_BOTH;
constexpr int no_signal = 0;
#else
using Socket = int;
inline void close_socket(Socket socket) { ::close(socket); }
constexpr int shut_both = SHUT_RDWR;
constexpr int no_signal = MSG_NOSIGNAL;
#endif

// The test certificates, made (or, on Windows, trusted) once per test process.
class TestCertificates {
 public:
  static const TestCertificates& get() {
    static const TestCertificates certificates;
    return certificates;
  }
  // What a client is given to trust the test CA: its file on Linux; none on Windows, where the
  // CA is in the user's store and the client refuses a CA file.
  std::optional<std::string> ca_file() const {
#ifdef _WIN32
    return std::nullopt;
#else
    return files_.ca().string();
#endif
  }

#ifndef _WIN32
  const CertificateFiles& files() const { return files_; }
#endif

 private:
#ifdef _WIN32
  // The CA tests/tls_front made, named by scripts/checks/windows-tests, into the user's Root store.
  TestCertificates() {
    const char* file = std::getenv("VELQUOR_TEST_CA");
    if (file == nullptr) std::abort();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream pem;
    pem << in.rdbuf();
    const std::string text = pem.str();
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                              nullptr, nullptr)) {
      std::abort();
    }
    std::string der(size, '\0');
    CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr ||
        !CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      std::abort();
    }
    CertCloseStore(store, 0);
  }
#else
  TestCertificates() : files_(make_test_certificates(folder_.path())) {}
  TempFolder folder_;
  CertificateFiles files_;
#endif
};

// Lets handlers that wait (to stall a reply) be released when the test ends.
class Gate {
 public:
  // Waits until opened or the time passes; true when opened.
  bool wait_for(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return opened_cv_.wait_for(lock, time, [this] { return opened_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
    opened_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_cv_;
  bool opened_ = false;
};

#ifdef _WIN32
// A port of tests/tls_front that relays TLS to a plain port, held while the control connection
// stays open (its port in VELQUOR_TLS_FRONT_PORT).
class TlsFront {
 public:
  TlsFront(const char* kind, int plain_port) {
    const char* control_port = std::getenv("VELQUOR_TLS_FRONT_PORT");
    if (control_port == nullptr) std::abort();
    control_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(std::atoi(control_port)));
    if (::connect(control_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    const std::string line = std::string(kind) + " " + std::to_string(plain_port) + "\n";
    ::send(control_, line.data(), static_cast<int>(line.size()), 0);
    std::string answer;
    char c = 0;
    while (::recv(control_, &c, 1, 0) == 1 && c != '\n') answer += c;
    port_ = std::atoi(answer.c_str());
    if (port_ <= 0) std::abort();
  }
  ~TlsFront() { close_socket(control_); }
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;
  int port() const { return port_; }

 private:
  Socket control_;
  int port_ = 0;
};
#endif

// A cpp-httplib server on 127.0.0.1 and a port of the system's choice, running until destroyed.
class LoopbackServer {
 public:
  // https_unknown_ca: a certificate for localhost and 127.0.0.1 from a CA no client trusts.
  enum class Kind { http, https, https_localhost_only, https_unknown_ca };
  explicit LoopbackServer(Kind kind = Kind::http) : kind_(kind) {
    TestCertificates::get();
#ifdef _WIN32
    server_ = std::make_unique<httplib::Server>();
    // One request a connection: WinHTTP keeps idle connections open, and a server that waits for
    // their next request would take its keep-alive time to stop.
    server_->set_keep_alive_max_count(1);
#else
    if (kind == Kind::http) {
      server_ = std::make_unique<httplib::Server>();
    } else {
      const auto& files = TestCertificates::get().files();
      const auto cert = kind == Kind::https ? files.server()
                        : kind == Kind::https_localhost_only ? files.localhost_only()
                                                             : files.unknown_ca();
      server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), files.key().c_str());
    }
#endif
  }
  ~LoopbackServer() {
    gate.open();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& routes() { return *server_; }

  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
#ifdef _WIN32
    if (kind_ != Kind::http) {
      front_ = std::make_unique<TlsFront>(kind_ == Kind::https                  ? "https"
                                          : kind_ == Kind::https_localhost_only ? "https_localhost_only"
                                                                                : "https_unknown_ca",
                                          port_);
      port_ = front_->port();
    }
#endif
  }

  // The port clients connect to.
  int port() const { return port_; }
  // The origin, e.g. "https://127.0.0.1:40123". Wine's certificate check matches no IP address a
  // certificate names, so there the TLS servers go by "localhost".
  std::string origin() const {
#ifdef _WIN32
    if (kind_ != Kind::http) return origin("localhost");
#endif
    return origin("127.0.0.1");
  }
  std::string origin(std::string_view host) const {
    return std::string(kind_ == Kind::http ? "http://" : "https://") + std::string(host) + ":" + std::to_string(port_);
  }

  // Opened when the server goes; stalling handlers wait on it.
  Gate gate;

 private:
  Kind kind_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
#ifdef _WIN32
  std::unique_ptr<TlsFront> front_;
#endif
};

// Accepts connections on 127.0.0.1, records what each sent up to the blank line, and answers
// with the given bytes (then closes).
class RawServer {
 public:
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    stopping_ = true;
    ::shutdown(listener_, shut_both);
    close_socket(listener_);
    thread_.join();
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  std::string last_request() {
    std::lock_guard lock(mutex_);
    return last_request_;
  }

 private:
  void serve() {
    while (!stopping_) {
      const Socket connection = ::accept(listener_, nullptr, nullptr);
#ifdef _WIN32
      if (connection == INVALID_SOCKET) return;
#else
      if (connection < 0) return;
#endif
      ++connections_;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        last_request_ = request;
      }
      ::send(connection, reply_.data(), static_cast<int>(reply_.size()), no_signal);
      ::shutdown(connection, shut_both);
      close_socket(connection);
    }
  }

  std::string reply_;
  Socket listener_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string last_request_;
};

}  // namespace velquor::testing
