// https against an in-process TLS server whose certificates come from a
// throw-away CA made by the test.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixtures/http_script_server.hpp"
#include "fixtures/system_error_texts.hpp"
#include "fixtures/tls_test_pki.hpp"
#include "http_probe/http_check.hpp"
#include "platform/http/client.hpp"

namespace lumisk::http {
namespace {

using lumisk::testing::http_reply;
using lumisk::testing::make_test_pki;
using lumisk::testing::ScriptConnection;
using lumisk::testing::ScriptServer;
using lumisk::testing::TestPki;
using lumisk::testing::TlsServerConfig;
using namespace std::chrono_literals;

const std::string OK_BODY = R"({"result":"ok","version":"tls"})";

void set_environment(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

void clear_environment(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");  // an empty value removes it
#else
  ::unsetenv(name);
#endif
}

ScriptServer tls_server(const testing::CertifiedKey& identity, int max_version = 0, int security_level = -1) {
  return ScriptServer(
      [](ScriptConnection& c, int) {
        c.read_request();
        c.send(http_reply(200, OK_BODY));
      },
      TlsServerConfig{identity, max_version, security_level});
}

std::string https_url(const ScriptServer& server, const std::string& host) {
  return "https://" + host + ":" + std::to_string(server.port());
}

http_probe::StatusJudgement check_with(std::span<const std::uint8_t> anchors, const std::string& url) {
  ClientSettings s;
  s.timeout = 3s;
  s.connect_timeout = 3s;
  s.trust_anchors = TrustAnchors::from_pem(anchors);
  return http_probe::classify_status_reply(
      http_probe::fetch_status_reply(http_probe::build_status_url(url), s));
}

std::string error_with(std::span<const std::uint8_t> anchors, const std::string& url) {
  return check_with(anchors, url).error.value_or("(no error)");
}

TEST(Tls, TrustedChainByNameAndByAddress) {
  TestPki pki = make_test_pki();
  ScriptServer server = tls_server(pki.issue({"localhost"}, {"127.0.0.1", "::1"}));
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto j = check_with(pki.ca_bundle(), https_url(server, host));
    EXPECT_EQ(j, (http_probe::StatusJudgement{http_probe::HttpCheckStatus::Ok, "tls", std::nullopt})) << host;
  }
  EXPECT_TRUE(server.handshake_failures().empty());
  // The server name goes out for names only.
  EXPECT_EQ(server.server_names(), (std::vector<std::string>{"localhost", ""}));
}

TEST(Tls, NegotiatesOnlyTls12Or13) {
  TestPki pki = make_test_pki();
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    ScriptServer server = tls_server(pki.issue({"localhost"}, {}), version);
    EXPECT_EQ(check_with(pki.ca_bundle(), https_url(server, "localhost")).status,
              http_probe::HttpCheckStatus::Ok);
  }
  ScriptServer old = tls_server(pki.issue({"localhost"}, {}), TLS1_1_VERSION, 0);
  std::string url = https_url(old, "localhost");
  EXPECT_EQ(error_with(pki.ca_bundle(), url),
            url + "/status: Connection Failed: tls connection init failed: tlsv1 alert protocol version");
}

TEST(Tls, RefusedCertificates) {
  TestPki pki = make_test_pki();
  const std::string init_failed = "/status: Connection Failed: tls connection init failed: ";
  {
    ScriptServer server = tls_server(pki.issue({"other.example"}, {"10.1.2.3"}));
    std::string by_name = https_url(server, "localhost");
    EXPECT_EQ(error_with(pki.ca_bundle(), by_name),
              by_name + init_failed + "certificate verify failed: hostname mismatch");
    std::string by_address = https_url(server, "127.0.0.1");
    EXPECT_EQ(error_with(pki.ca_bundle(), by_address),
              by_address + init_failed + "certificate verify failed: IP address mismatch");
  }
  {
    ScriptServer server =
        tls_server(pki.issue({"localhost"}, {}, -std::chrono::hours(48), -std::chrono::hours(24)));
    std::string url = https_url(server, "localhost");
    EXPECT_EQ(error_with(pki.ca_bundle(), url),
              url + init_failed + "certificate verify failed: certificate has expired");
  }
  {
    // Another CA's certificate is not trusted.
    TestPki stranger = make_test_pki();
    ScriptServer server = tls_server(stranger.issue({"localhost"}, {}));
    std::string url = https_url(server, "localhost");
    EXPECT_EQ(error_with(pki.ca_bundle(), url),
              url + init_failed + "certificate verify failed: unable to get local issuer certificate");
  }
}

// Whether OpenSSL's default verify paths (the system's store, or what
// SSL_CERT_FILE and SSL_CERT_DIR name) would trust `certificate_pem`.
bool system_store_trusts(const std::string& certificate_pem) {
  BIO* bio = BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_set_default_paths(store);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, cert, nullptr);
  bool trusted = X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  X509_free(cert);
  return trusted;
}

TEST(Tls, TheCheckTrustsOnlyTheBuiltInRoots) {
  // The system's store, as OpenSSL finds it, is made to trust the test CA:
  // a check that consulted it would accept the server below. The machine's
  // own store is left alone; OpenSSL reads these variables in its place.
  TestPki pki = make_test_pki();
  auto identity = pki.issue({"localhost"}, {"127.0.0.1"});
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lumisk-system-store-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "ca.pem") << pki.ca.certificate_pem;
    BIO* bio = BIO_new_mem_buf(pki.ca.certificate_pem.data(), -1);
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    char hashed[16];
    std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(ca));
    std::ofstream(dir / hashed) << pki.ca.certificate_pem;
    X509_free(ca);
    BIO_free(bio);
  }
  set_environment("SSL_CERT_FILE", (dir / "ca.pem").string());
  set_environment("SSL_CERT_DIR", dir.string());
  ASSERT_TRUE(system_store_trusts(identity.certificate_pem)) << "the stand-in system store is not in effect";

  ScriptServer server = tls_server(identity);
  std::string url = https_url(server, "localhost");
  auto [sender, receiver] = channel::unbounded<http_probe::HttpCheckResult>();
  std::thread worker(
      [url, s = std::move(sender)]() mutable { http_probe::run_http_check(url, std::move(s)); });
  worker.join();
  auto record = receiver.try_recv();
  clear_environment("SSL_CERT_FILE");
  clear_environment("SSL_CERT_DIR");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->status, http_probe::HttpCheckStatus::Error);
  EXPECT_EQ(record->error, url +
                               "/status: Connection Failed: tls connection init failed: certificate verify "
                               "failed: unable to get local issuer certificate");
  // Which roots the check does trust: root_set_test holds the built-in store
  // to exactly the Mozilla set.
}

TEST(Tls, ServerThatNeverAnswersTheHandshake) {
  ScriptServer silent([](ScriptConnection& c, int) { c.wait_for_close(10s); });
  std::string url = "https://localhost:" + std::to_string(silent.port());
  TestPki pki = make_test_pki();
  ClientSettings s;
  s.timeout = 400ms;
  s.trust_anchors = TrustAnchors::from_pem(pki.ca_bundle());
  auto response = get(url + "/status", s);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().text(),
            url + "/status: Connection Failed: tls connection init failed: " + testing::TIMED_OUT_TEXT);
}

#if defined(_WIN32)
// OpenSSL reads its configuration file, which can load code, from the folder
// built into it, and engines and modules from two more; on Windows those must
// be folders that only an administrator can write, not ones that follow the
// build machine's paths (C:\var\cache\... can be made by any user).
TEST(Tls, TheBuiltInFoldersTakeAnAdministratorToWrite) {
  EXPECT_STREQ(OpenSSL_version(OPENSSL_DIR), "OPENSSLDIR: \"C:/Program Files/Common Files/SSL\"");
  EXPECT_STREQ(OpenSSL_version(OPENSSL_ENGINES_DIR),
               "ENGINESDIR: \"C:/Program Files/OpenSSL/lib/engines-3\"");
  EXPECT_STREQ(OpenSSL_version(OPENSSL_MODULES_DIR),
               "MODULESDIR: \"C:/Program Files/OpenSSL/lib/ossl-modules\"");
}
#endif

}  // namespace
}  // namespace lumisk::http
