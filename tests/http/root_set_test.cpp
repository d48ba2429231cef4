// The built-in trust anchors are exactly the public Mozilla roots that
// Debian's ca-certificates package ships one file per root, and no authority
// that a build machine added to its own store.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fixtures/tls_test_pki.hpp"
#include "platform/embedded.hpp"
#include "platform/http/tls.hpp"

namespace lumisk::http {
namespace {

namespace fs = std::filesystem;

const fs::path MOZILLA_DIR = "/usr/share/ca-certificates/mozilla";
const fs::path LOCAL_DIR = "/usr/local/share/ca-certificates";
const fs::path MERGED_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

struct Certificate {
  std::vector<std::uint8_t> der;
  std::string sha256;  // lower-case hex of the DER encoding's digest
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Every certificate of a PEM text, in order.
std::vector<Certificate> certificates_of(std::string_view pem) {
  std::vector<Certificate> found;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    Certificate c;
    unsigned char* der = nullptr;
    int length = i2d_X509(cert, &der);
    c.der.assign(der, der + length);
    OPENSSL_free(der);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    EVP_Digest(c.der.data(), c.der.size(), digest, &digest_length, EVP_sha256(), nullptr);
    static const char* HEX = "0123456789abcdef";
    for (unsigned int i = 0; i < digest_length; ++i) {
      c.sha256 += HEX[digest[i] >> 4];
      c.sha256 += HEX[digest[i] & 15];
    }
    found.push_back(std::move(c));
    X509_free(cert);
  }
  BIO_free(bio);
  return found;
}

std::vector<std::string> fingerprints(const std::vector<Certificate>& certs) {
  std::vector<std::string> out;
  for (const Certificate& c : certs)
    out.push_back(c.sha256);
  return out;
}

std::vector<fs::path> crt_files(const fs::path& dir, bool recursive) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  auto take = [&](const fs::directory_entry& e) {
    if (e.is_regular_file() && e.path().extension() == ".crt") files.push_back(e.path());
  };
  if (recursive)
    for (const auto& e : fs::recursive_directory_iterator(dir))
      take(e);
  else
    for (const auto& e : fs::directory_iterator(dir))
      take(e);
  std::sort(files.begin(), files.end());
  return files;
}

std::string_view embedded_bundle() {
  return {reinterpret_cast<const char*>(embedded::root_certificates.data()),
          embedded::root_certificates.size()};
}

// The Mozilla roots, one per file, in the order of the file names.
std::vector<Certificate> mozilla_roots() {
  std::vector<Certificate> roots;
  for (const fs::path& file : crt_files(MOZILLA_DIR, false)) {
    std::vector<Certificate> in_file = certificates_of(read_file(file));
    EXPECT_EQ(in_file.size(), 1u) << file;
    roots.insert(roots.end(), in_file.begin(), in_file.end());
  }
  return roots;
}

TEST(BuiltInRoots, AreExactlyTheMozillaRootsInFileNameOrder) {
  const std::vector<Certificate> roots = mozilla_roots();
  ASSERT_FALSE(roots.empty()) << MOZILLA_DIR << " holds no roots: install ca-certificates";
  std::cout << "built-in roots: " << roots.size() << " from " << MOZILLA_DIR << "\n";

  EXPECT_EQ(fingerprints(certificates_of(embedded_bundle())), fingerprints(roots));
  // The store the checks verify against holds them all, and nothing else.
  const TrustAnchors& anchors = TrustAnchors::built_in();
  EXPECT_EQ(anchors.size(), roots.size());
  for (const Certificate& root : roots)
    EXPECT_TRUE(anchors.holds(root.der)) << root.sha256;
}

// A copy of the parts of a machine's tree that hold certificates, with a
// throw-away authority added locally the ways an administrator adds one.
class MachineCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("lumisk-roots-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    const fs::path mozilla = root_ / MOZILLA_DIR.relative_path();
    const fs::path local = root_ / LOCAL_DIR.relative_path();
    const fs::path merged = root_ / MERGED_BUNDLE.relative_path();
    fs::create_directories(mozilla);
    fs::create_directories(local / "corp");
    fs::create_directories(merged.parent_path());
    for (const fs::path& file : crt_files(MOZILLA_DIR, false))
      fs::copy_file(file, mozilla / file.filename());
    for (const fs::path& file : crt_files(LOCAL_DIR, true))
      fs::copy_file(file, local / "corp" / file.filename(), fs::copy_options::overwrite_existing);

    planted_ = testing::make_test_pki().ca.certificate_pem;
    write_file(local / "lumisk-test-ca.crt", planted_);
    write_file(merged.parent_path() / "lumisk-test-ca.pem", planted_);
    write_file(merged, read_file(MERGED_BUNDLE) + planted_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The bundle that the build's script writes for this tree.
  std::string bundle_for_copy() {
    const fs::path out = root_ / "bundle.pem";
    const std::string command = std::string(LUMISK_CMAKE_COMMAND) + " -DSYSTEM_ROOT=" + root_.string() +
                                " -DOUTPUT=" + out.string() + " -P " + LUMISK_SOURCE_DIR +
                                "/cmake/mozilla_roots.cmake";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_file(out);
  }

  fs::path root_;
  std::string planted_;
};

TEST_F(MachineCopy, LocallyAddedAuthoritiesNeverBecomeBuiltIn) {
  // The build's own script over this tree gives the very bundle the program holds.
  const std::string bundle = bundle_for_copy();
  ASSERT_FALSE(bundle.empty());
  EXPECT_TRUE(bundle == embedded_bundle())
      << "the script gives " << bundle.size() << " bytes, the program holds " << embedded_bundle().size();

  // Authorities of this machine that are not Mozilla roots, and the planted one.
  std::set<std::string> mozilla;
  for (const Certificate& c : mozilla_roots())
    mozilla.insert(c.sha256);
  std::vector<Certificate> local;
  for (const fs::path& file : crt_files(LOCAL_DIR, true))
    for (Certificate& c : certificates_of(read_file(file)))
      local.push_back(std::move(c));
  for (Certificate& c : certificates_of(read_file(MERGED_BUNDLE)))
    if (!mozilla.contains(c.sha256)) local.push_back(std::move(c));
  std::cout << "authorities of this machine that are no Mozilla root: " << local.size() << "\n";
  std::vector<Certificate> planted = certificates_of(planted_);
  ASSERT_EQ(planted.size(), 1u);
  local.push_back(planted[0]);

  const std::vector<std::string> built_in = fingerprints(certificates_of(bundle));
  for (const Certificate& c : local) {
    EXPECT_EQ(std::count(built_in.begin(), built_in.end(), c.sha256), 0) << c.sha256;
    EXPECT_FALSE(TrustAnchors::built_in().holds(c.der)) << c.sha256;
  }
}

}  // namespace
}  // namespace lumisk::http
