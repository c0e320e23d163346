// Puts TLS in front of plain HTTP servers on 127.0.0.1 for the Windows test suites under Wine,
// whose build has no TLS server library; scripts/checks/windows-tests starts it, and Wine shares
// this machine's network.
//
//   tls_front <folder>
//
// Makes the test certificates in <folder> (tests/infrastructure/http/test_certificates.hpp) and
// prints the port it takes control connections on. A control connection names a certificate and
// a plain port ("https 40123\n", also "https_localhost_only", "https_unknown_ca"); the answer is a
// new port ("40124\n") whose TLS connections are relayed, byte for byte as they come, to the
// plain port until the control connection closes. A relay first connects to the plain port once
// the handshake is done, so a refused certificate never reaches the server.

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "infrastructure/http/test_certificates.hpp"

namespace {

// A listening socket on 127.0.0.1 and a port of the system's choice; -1 when none.
int listen_on_loopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

int connect_to_loopback(int port) {
  const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connection >= 0 && ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    return connection;
  }
  if (connection >= 0) ::close(connection);
  return -1;
}

bool send_all(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// One TLS connection relayed to the plain port; ends when either side closes or fails.
void relay(int client, SSL_CTX* context, int plain_port) {
  SSL* tls = SSL_new(context);
  SSL_set_fd(tls, client);
  const int server = SSL_accept(tls) == 1 ? connect_to_loopback(plain_port) : -1;
  bool clean = false;
  if (server >= 0) {
    char buffer[16384];
    for (;;) {
      // Records already decrypted are handed on before waiting for more.
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (SSL_pending(tls) == 0 && ::poll(ends, 2, -1) < 0) break;
      if (SSL_pending(tls) > 0 || (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const int got = SSL_read(tls, buffer, sizeof buffer);
        if (got <= 0) {
          // A record that held no data (a key update, a ticket) is not the end.
          if (SSL_get_error(tls, got) == SSL_ERROR_WANT_READ) continue;
          break;
        }
        if (!send_all(server, buffer, static_cast<std::size_t>(got))) break;
      }
      if ((ends[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got <= 0) {
          clean = got == 0;
          break;
        }
        if (SSL_write(tls, buffer, static_cast<int>(got)) <= 0) break;
      }
    }
    ::close(server);
  }
  // The server's close is passed on as TLS's own end of data.
  if (clean) SSL_shutdown(tls);
  SSL_free(tls);
  ::close(client);
}

// One control connection: a relaying port for as long as it stays open.
void serve_control(int control, const std::map<std::string, SSL_CTX*>& contexts) {
  std::string line;
  char c = 0;
  while (line.size() < 100 && ::recv(control, &c, 1, 0) == 1 && c != '\n') line += c;
  const std::size_t space = line.find(' ');
  const auto context = contexts.find(line.substr(0, space));
  const int plain_port = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
  int port = 0;
  const int listener = context == contexts.end() || plain_port <= 0 ? -1 : listen_on_loopback(port);
  if (listener < 0) {
    ::close(control);
    return;
  }
  const std::string answer = std::to_string(port) + "\n";
  send_all(control, answer.data(), answer.size());
  std::thread accepting([listener, ssl_context = context->second, plain_port] {
    for (;;) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::thread(relay, client, ssl_context, plain_port).detach();
    }
  });
  while (::recv(control, &c, 1, 0) > 0) {
  }
  ::shutdown(listener, SHUT_RDWR);
  accepting.join();
  ::close(listener);
  ::close(control);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tls_front <folder>\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  const auto files = velquor::testing::make_test_certificates(argv[1]);
  std::map<std::string, SSL_CTX*> contexts;
  for (const auto& [kind, certificate] : {std::pair{"https", files.server()},
                                          std::pair{"https_localhost_only", files.localhost_only()},
                                          std::pair{"https_unknown_ca", files.unknown_ca()}}) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, files.key().c_str(), SSL_FILETYPE_PEM) != 1) {
      ERR_print_errors_fp(stderr);
      return 1;
    }
    SSL_CTX_clear_mode(context, SSL_MODE_AUTO_RETRY);
    contexts[kind] = context;
  }
  int port = 0;
  const int listener = listen_on_loopback(port);
  if (listener < 0) return 1;
  std::printf("%d\n", port);
  std::fflush(stdout);
  for (;;) {
    const int control = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (control < 0) return 1;
    std::thread(serve_control, control, std::cref(contexts)).detach();
  }
}
