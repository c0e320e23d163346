// The self-update component against a TLS feed and download server on loopback, with releases
// signed at test time by the minisign command line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "infrastructure/http/loopback_servers.hpp"
#include "infrastructure/updates/minisign.hpp"
#include "infrastructure/updates/updater.hpp"
#include "platform/files/temp_folder.hpp"

#ifdef _WIN32
#include <sodium.h>
#endif

namespace velquor::updates {
namespace {

using testing::LoopbackServer;

std::string read_text(const std::filesystem::path& path) {
  // Binary mode keeps every byte, CR and LF included, so comparisons with served packages are
  // exact.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  // The temporary stream is flushed and closed at the end of this statement, before the file is
  // read back.
  std::ofstream(path, std::ios::binary) << text;
}

// Standard Base64 with padding: each three bytes become four six-bit characters. Example, "Ma": v
// = 0x4D6100, giving the indices 19, 22 and 4, so "TWE=".
std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) encoded += alphabet[(v >> shift) & 63];
  }
  // One leftover byte gives two characters and "==", two leftover bytes give three characters and
  // "=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    encoded += alphabet[(v >> 18) & 63];
    encoded += alphabet[(v >> 12) & 63];
    encoded += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    encoded += '=';
  }
  return encoded;
}

#ifdef _WIN32
// A minisign key pair made with libsodium, as the minisign command line makes one (which Windows
// has not): Ed25519, a random key id, the pre-hashed form over BLAKE2b-512, and the global
// signature over the signature and the trusted comment.
struct KeyPair {
  // The folder is not used; the keys stay in memory. The constructor cannot report a failure, so a
  // failed sodium_init aborts.
  explicit KeyPair(const std::filesystem::path&) {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key, secret_key);
    randombytes_buf(key_id, sizeof key_id);
  }
  // Builds the public key file's text: "Ed", the 8-byte key id and the 32-byte key, Base64-encoded
  // under an untrusted comment line, and then the whole file encoded again, as the configuration
  // carries it.
  std::string configured_key() const {
    const std::string line = "Ed" + bytes_of(key_id) + bytes_of(public_key);
    return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
  }
  // The pre-hashed form signs the unkeyed 64-byte BLAKE2b digest and is tagged "ED"; legacy signs
  // the bytes themselves and is tagged "Ed". The global signature covers the signature followed by
  // the trusted comment, so any edit to the comment breaks it.
  std::string sign(std::string_view bytes, bool legacy = false, const std::string& comment = "velquor 9.9.9") const {
    std::string message(bytes);
    if (!legacy) {
      unsigned char digest[64];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         nullptr, 0);
      message = bytes_of(digest);
    }
    const std::string signature = signed_by_key(message);
    const std::string global = signed_by_key(signature + comment);
    return "untrusted comment: signature from minisign secret key\n" +
           base64((legacy ? "Ed" : "ED") + bytes_of(key_id) + signature) + "\ntrusted comment: " + comment + "\n" +
           base64(global) + "\n";
  }

 private:
  template <std::size_t N>
  static std::string bytes_of(const unsigned char (&bytes)[N]) {
    return std::string(reinterpret_cast<const char*>(bytes), N);
  }
  // A detached Ed25519 signature of crypto_sign_BYTES bytes over the whole message.
  std::string signed_by_key(const std::string& message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key);
    return bytes_of(signature);
  }
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  unsigned char key_id[8];
};
#else
// Runs the command in a subshell with its output discarded; a non-zero exit fails the test, but a
// fatal assertion here only leaves run, so the caller carries on.
void run(const std::string& command) { ASSERT_EQ(std::system(("( " + command + " ) >/dev/null 2>&1").c_str()), 0) << command; }

// A minisign key pair in a folder of its own, made and used by the minisign command line.
struct KeyPair {
  explicit KeyPair(const std::filesystem::path& folder) : folder(folder) {
    std::filesystem::create_directories(folder);
    // -G makes the pair, -W leaves the secret key without a password so signing needs no prompt,
    // and -p/-s name the files.
    run("cd '" + folder.string() + "' && minisign -G -W -p key.pub -s key.sec");
  }
  // The public key file in Base64, as an update configuration carries it.
  std::string configured_key() const { return base64(read_text(folder / "key.pub")); }
  // The signature file of 'bytes'; legacy signs the bytes themselves instead of their digest.
  std::string sign(std::string_view bytes, bool legacy = false, const std::string& comment = "velquor 9.9.9") const {
    write_text(folder / "package", bytes);
    // Removes the last signature so that the file read back is the one this call wrote.
    std::remove((folder / "package.minisig").c_str());
    // -l asks for a legacy signature, and -t sets the trusted comment, which sits inside single
    // quotes and so must hold none.
    run("cd '" + folder.string() + "' && minisign -S " + (legacy ? "-l " : "") + "-s key.sec -m package -t '" +
        comment + "'");
    return read_text(folder / "package.minisig");
  }
  std::filesystem::path folder;
};
#endif

// Byte i is (i*131+7) mod 256: 7, 138, 13, and so on; since 131 is odd, every 256 bytes hold each
// byte value once.
std::string package_of(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return bytes;
}

// A loopback HTTPS server with a feed route and a download route whose replies follow the fields
// feed_version, feed_status, served, signature and truncate; a test sets these, then runs update.
class SignedUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.routes().Get("/norrow/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
      // Each request target, path and query, is recorded in feed_queries; status 204 sends no
      // body.
      feed_queries.push_back(req.target);
      if (feed_status == 204) {
        res.status = 204;
        return;
      }
      res.set_content(feed_body(), "application/json");
    });
    server.routes().Get("/download/package", [this](const httplib::Request&, httplib::Response& res) {
      if (truncate) {
        // Announces the whole package, sends part of it, then drops the connection.
        res.set_content_provider(served.size(), "application/octet-stream",
                                 [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   // For 200000 bytes: the first call, at offset 0, writes 100000
                                   // bytes; the next comes at offset 100000, and returning false
                                   // ends the response short.
                                   if (offset >= served.size() / 2) return false;
                                   sink.write(served.data() + offset, served.size() / 2);
                                   return true;
                                 });
        return;
      }
      res.set_content(served, "application/octet-stream");
    });
    server.start();
    // Every test checks that a refused update leaves this text in place; 0755 makes it executable,
    // as an installed program is.
    write_text(installed(), "the installed program");
    std::filesystem::permissions(installed(), std::filesystem::perms(0755));
  }

  std::string feed_body() const {
    // One linux-x86_64 entry points at this server's download route and carries the whole
    // signature file as a JSON string.
    return R"({"version":")" + feed_version + R"(","notes":"Fixes","platforms":{"linux-x86_64":{"url":")" +
           server.origin() + R"(/download/package","signature":")" + json_escape(signature) + R"("}}})";
  }
  // Escapes only newline, quote and backslash, which covers the signature files made above.
  static std::string json_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else {
        out += c;
      }
    }
    return out;
  }

  std::filesystem::path installed() const { return folder.path() / "velquor"; }
  // Where the Windows build stages an installer.
  std::filesystem::path staged_installer() const { return folder.path() / staging / "velquor-update-setup.exe"; }

  UpdaterSettings settings(const KeyPair& key) const {
    UpdaterSettings s;
    s.feed_address = server.origin() + "/norrow/latest.json";
    s.public_key = key.configured_key();
    // Current version 1.0.0, target linux, arch x86_64, bundle type executable, in FeedVariables
    // order.
    s.variables = {"1.0.0", "linux", "x86_64", "executable"};
    s.installed_executable = installed();
    s.staging_folder = folder.path() / staging;
    // The test CA file lets the updater trust the loopback server's certificate.
    s.ca_file = testing::TestCertificates::get().ca_file();
    return s;
  }

  // Checks, downloads, verifies and installs; the first step that fails ends it.
  UpdateResult<void> update(const KeyPair& key, std::vector<std::uint64_t>* chunks = nullptr) {
    auto updater = prepare_updater(settings(key));
    if (!updater) return tl::unexpected(updater.error());
    auto release = (*updater)->check();
    if (!release) return tl::unexpected(release.error());
    // check gives an empty optional when there is no newer release; update turns that into a
    // failure so the caller sees false.
    if (!*release) return update_failure("no update");
    auto download = (*updater)->download(
        **release, [&](std::uint64_t length, std::optional<std::uint64_t>) { if (chunks) chunks->push_back(length); },
        [] {});
    if (!download) return tl::unexpected(download.error());
    // The downloaded package is moved into verify, so install sees only what verify returned.
    auto verified = (*updater)->verify(**release, std::move(*download));
    if (!verified) return tl::unexpected(verified.error());
    return (*updater)->install(*verified);
  }

  // Declaration order sets construction order: folder comes first because key is built inside its
  // path, and the server is destroyed before the folder is removed.
  testing::TempFolder folder;
  KeyPair key{folder.path() / "key"};
  LoopbackServer server{LoopbackServer::Kind::https};
  std::string feed_version = "1.2.0";
  int feed_status = 200;
  std::string served;
  std::string signature;
  bool truncate = false;
  std::string staging = "staging";
  std::vector<std::string> feed_queries;
};

#ifdef _WIN32
// On Windows the verified package is an installer: staged and started, it replaces the program
// once this one has ended. The fake tool stands in for it (it ends at once on the installer's
// arguments).
TEST_F(SignedUpdaterTest, StagesAndStartsAVerifiedInstaller) {
  const std::string installer = read_text(std::filesystem::u8path(VELQUOR_WINDOWS_FAKE_TOOL));
  ASSERT_FALSE(installer.empty());
  // Both signature forms must verify; each gets its own staging folder.
  for (const bool legacy : {false, true}) {
    // A folder of its own for each: the installer the last run started may still be running, and
    // Windows keeps a running program's file.
    staging = legacy ? "staging-legacy" : "staging";
    served = installer;
    signature = key.sign(served, legacy);
    std::vector<std::uint64_t> chunks;
    ASSERT_TRUE(update(key, &chunks)) << (legacy ? "legacy" : "prehashed");
    // The installer is staged byte for byte while the installed program is left as it was.
    EXPECT_EQ(read_text(staged_installer()), served);
    EXPECT_EQ(read_text(installed()), "the installed program");
    EXPECT_GT(chunks.size(), 1u);
  }
}
#else
TEST_F(SignedUpdaterTest, InstallsAVerifiedReleaseInPlaceOfTheProgram) {
  for (const bool legacy : {false, true}) {
    // 300000 bytes plus a suffix, so the two runs serve different packages; more than one chunk
    // shows the download arrived in pieces.
    served = package_of(300000) + (legacy ? "legacy" : "prehashed");
    signature = key.sign(served, legacy);
    std::vector<std::uint64_t> chunks;
    ASSERT_TRUE(update(key, &chunks)) << (legacy ? "legacy" : "prehashed");
    EXPECT_EQ(read_text(installed()), served);
    EXPECT_GT(chunks.size(), 1u);
    const auto mode = std::filesystem::status(installed()).permissions();
    // The replaced program keeps its owner execute bit.
    EXPECT_EQ(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::owner_exec);
  }
}
#endif

TEST_F(SignedUpdaterTest, EveryTamperingIsRefusedAndNothingIsReplaced) {
  const std::string good = package_of(200000);
  // A second key pair in its own folder signs the "another key" case.
  KeyPair other(folder.path() / "other");
  struct Case {
    std::string name;
    std::function<void()> tamper;
  };
  const std::vector<Case> cases = {
      {"flipped byte", [&] {
         signature = key.sign(good);
         served = good;
         // Flipping the low bit of byte 1234 after signing must fail verification.
         served[1234] ^= 0x01;
       }},
      {"another key's signature", [&] {
         signature = other.sign(good);
         served = good;
       }},
      {"edited trusted comment", [&] {
         signature = key.sign(good);
         const auto at = signature.find("velquor 9.9.9");
         // 13 is the length of "velquor 9.9.9"; the global signature covers the trusted comment,
         // so this edit must be refused.
         signature.replace(at, 13, "velquor 9.9.8");
         served = good;
       }},
      {"truncated download", [&] {
         signature = key.sign(good);
         served = good;
         truncate = true;
       }},
  };
  for (const auto& c : cases) {
    // Reset before each case so that only the truncation case cuts the download.
    truncate = false;
    c.tamper();
    EXPECT_FALSE(update(key)) << c.name;
    EXPECT_EQ(read_text(installed()), "the installed program") << c.name;
    // No case may leave a staged installer behind, on any platform.
    EXPECT_FALSE(std::filesystem::exists(staged_installer())) << c.name;
  }
}

TEST_F(SignedUpdaterTest, ANewerReleaseOnlyAndTheFeedAddressFilledIn) {
  served = "x";
  signature = key.sign(served);
  auto s = settings(key);
  s.feed_address = server.origin() + "/norrow/latest.json";
  for (const auto& [version, status, newer] : std::vector<std::tuple<std::string, int, bool>>{
           {"1.2.0", 200, true}, {"v1.0.1", 200, true}, {"1.0.0", 200, false}, {"0.9.9", 200, false},
           {"1.0.0-rc.1", 200, false}, {"1.2.0", 204, false}}) {
    feed_version = version;
    feed_status = status;
    auto updater = prepare_updater(s);
    ASSERT_TRUE(updater);
    auto release = (*updater)->check();
    ASSERT_TRUE(release) << version;
    EXPECT_EQ(release->has_value(), newer) << version << " " << status;
  }
  feed_status = 200;
  feed_version = "not a version";
  // A version that cannot be parsed makes check fail rather than report no update.
  EXPECT_FALSE((*prepare_updater(s))->check());
}

TEST(UpdateFeed, FillsInPlaceholdersPlainAndPercentEncoded) {
  const FeedVariables v{"1.0.0", "linux", "x86_64", "executable"};
  // Fills {{target}}, {{arch}}, {{current_version}} and {{bundle_type}}, also in percent-encoded
  // form with hex digits of either case (%7d and %7D).
  EXPECT_EQ(expand_feed_placeholders("https://u.example/{{target}}/{{arch}}/%7B%7Bcurrent_version%7d%7D/"
                                     "{{bundle_type}}/norrow/latest.json",
                                     v),
            "https://u.example/linux/x86_64/1.0.0/executable/norrow/latest.json");
  // Unknown names and single braces are left as they are.
  EXPECT_EQ(expand_feed_placeholders("https://u.example/{{unknown}}/{target}", v), "https://u.example/{{unknown}}/{target}");
}

TEST(UpdateFeed, AllowsOnlyPlainHttpsAddresses) {
  EXPECT_TRUE(is_allowed_update_address("https://updates.example/norrow/latest.json"));
  // Refused: plain http, user info with or without a password, a query (even an empty one), a
  // fragment, a file URL and text that is not a URL.
  for (const char* refused : {"http://updates.example/norrow/latest.json", "https://u@updates.example/x",
                              "https://u:p@updates.example/x", "https://updates.example/x?a=1",
                              "https://updates.example/x#f", "https://updates.example/x?", "file:///x", "not a url"}) {
    EXPECT_FALSE(is_allowed_update_address(refused)) << refused;
  }
}

TEST(UpdateFeed, ComparesVersionsBySemVerPrecedence) {
  // A "v" prefix is ignored, numbers compare numerically (10 > 9), a pre-release is below its
  // release, numeric identifiers are below alphanumeric ones, a longer pre-release wins when the
  // rest is equal, and build metadata is ignored; a two-part version cannot be compared, so the
  // result is nullopt.
  EXPECT_EQ(compare_versions("1.0.0", "1.0.0"), 0);
  EXPECT_EQ(compare_versions("v1.10.0", "1.9.9"), 1);
  EXPECT_EQ(compare_versions("1.0.0-alpha", "1.0.0"), -1);
  EXPECT_EQ(compare_versions("1.0.0-alpha.10", "1.0.0-alpha.9"), 1);
  EXPECT_EQ(compare_versions("1.0.0-alpha", "1.0.0-alpha.1"), -1);
  EXPECT_EQ(compare_versions("1.0.0-2", "1.0.0-beta"), -1);
  EXPECT_EQ(compare_versions("1.0.0+build", "1.0.0"), 0);
  EXPECT_EQ(compare_versions("1.0", "1.0.0"), std::nullopt);
}

TEST(Minisign, RefusesKeysAndSignaturesThatAreNotMinisign) {
  // An empty key, a too-short key text and a signature file whose Base64 lines are too short must
  // all be refused.
  EXPECT_FALSE(parse_minisign_public_key(""));
  EXPECT_FALSE(parse_minisign_public_key("RWQ="));
  EXPECT_FALSE(parse_minisign_signature("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"));
}

}  // namespace
}  // namespace velquor::updates
