#pragma once
// Real servers on 127.0.0.1 that stand in for remote services: cpp-httplib for plain HTTP and
// for TLS with certificates of a test CA that the openssl command line makes at test time, and a
// raw TCP server for replies no HTTP library would send.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files/temp_folder.hpp"

namespace velquor::testing {

// A CA and a server certificate for localhost and 127.0.0.1, made once per test process.
class TestCertificates {
 public:
  static const TestCertificates& get() {
    static const TestCertificates certificates;
    return certificates;
  }
  std::string ca_file() const { return (folder_ / "ca.crt").string(); }
  std::string cert_file() const { return (folder_ / "server.crt").string(); }
  std::string key_file() const { return (folder_ / "server.key").string(); }
  // A certificate for localhost only, to show that the host name is checked.
  std::string localhost_only_cert_file() const { return (folder_ / "localhost.crt").string(); }

 private:
  TestCertificates() {
    const std::string dir = folder_.path().string();
    write_file(folder_ / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    write_file(folder_ / "localhost.ext", "subjectAltName=DNS:localhost\n");
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string script =
        "set -e; cd '" + dir + "'; "
        "openssl req -x509 " + ec + " -keyout ca.key -out ca.crt -days 2 -subj '/CN=Velquor Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign; "
        "openssl req " + ec + " -keyout server.key -out server.csr -subj /CN=localhost; "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 "
        "-extfile server.ext; "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out localhost.crt -days 2 "
        "-extfile localhost.ext";
    if (std::system(("( " + script + " ) >/dev/null 2>&1").c_str()) != 0) std::abort();
  }
  TempFolder folder_;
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

// A cpp-httplib server on 127.0.0.1 and a port of the system's choice, running until destroyed.
class LoopbackServer {
 public:
  enum class Kind { http, https, https_localhost_only };
  explicit LoopbackServer(Kind kind = Kind::http) : kind_(kind) {
    const auto& certificates = TestCertificates::get();
    if (kind == Kind::http) {
      server_ = std::make_unique<httplib::Server>();
    } else {
      const std::string cert =
          kind == Kind::https ? certificates.cert_file() : certificates.localhost_only_cert_file();
      server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), certificates.key_file().c_str());
    }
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
  }

  int port() const { return port_; }
  // The origin, e.g. "https://127.0.0.1:40123".
  std::string origin(std::string_view host = "127.0.0.1") const {
    return std::string(kind_ == Kind::http ? "http://" : "https://") + std::string(host) + ":" + std::to_string(port_);
  }

  // Opened when the server goes; stalling handlers wait on it.
  Gate gate;

 private:
  Kind kind_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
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
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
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
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      ++connections_;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        last_request_ = request;
      }
      ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::shutdown(connection, SHUT_RDWR);
      ::close(connection);
    }
  }

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string last_request_;
};

}  // namespace velquor::testing
