#pragma once
// The certificates of the loopback TLS servers, made by the openssl command line at test time:
// a test CA, server certificates it signs for localhost and 127.0.0.1 (and one for localhost
// only, to show that the host name is checked), and one signed by a second CA that no client
// trusts. Linux only: the Windows suites get them from tests/tls_front, which makes them here.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velquor::testing {

// The files in the folder once made.
struct CertificateFiles {
  std::filesystem::path folder;
  std::filesystem::path ca() const { return folder / "ca.crt"; }
  std::filesystem::path key() const { return folder / "server.key"; }
  std::filesystem::path server() const { return folder / "server.crt"; }
  std::filesystem::path localhost_only() const { return folder / "localhost.crt"; }
  std::filesystem::path unknown_ca() const { return folder / "unknown.crt"; }
};

// Makes them in 'folder' (which exists); aborts when openssl fails, as no TLS test could run.
inline CertificateFiles make_test_certificates(const std::filesystem::path& folder) {
  const auto write = [&](const char* name, const char* text) { std::ofstream(folder / name, std::ios::binary) << text; };
  write("server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  write("localhost.ext", "subjectAltName=DNS:localhost\n");
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string ca_ext = "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
  const std::string sign = "openssl x509 -req -in server.csr -CAcreateserial -days 2 ";
  const std::string script =
      "set -e; cd '" + folder.string() + "'; "
      "openssl req -x509 " + ec + " -keyout ca.key -out ca.crt -days 2 -subj '/CN=Velquor Test CA' " + ca_ext + "; "
      "openssl req -x509 " + ec + " -keyout unknown-ca.key -out unknown-ca.crt -days 2 -subj '/CN=Velquor Unknown CA' " +
      ca_ext + "; "
      "openssl req " + ec + " -keyout server.key -out server.csr -subj /CN=localhost; " +
      sign + "-CA ca.crt -CAkey ca.key -out server.crt -extfile server.ext; " +
      sign + "-CA ca.crt -CAkey ca.key -out localhost.crt -extfile localhost.ext; " +
      sign + "-CA unknown-ca.crt -CAkey unknown-ca.key -out unknown.crt -extfile server.ext";
  if (std::system(("( " + script + " ) >/dev/null 2>&1").c_str()) != 0) std::abort();
  return CertificateFiles{folder};
}

}  // namespace velquor::testing
