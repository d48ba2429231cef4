#include "platform/http/url.hpp"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace lumisk::http {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

std::string show(const Result<Url, UrlError>& r) {
  return r.ok() ? r->serialize() : "error " + std::string(url_error_name(r.error()));
}

void expect_serialisations(const std::vector<Case>& cases, const Url* base = nullptr) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = parse_url(c.input, base);
    EXPECT_EQ(show(r), c.expected);
    if (!r.ok()) continue;
    // What we write must read back as itself: the client logs and re-requests it.
    auto again = parse_url(r->serialize());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *r);
  }
}

TEST(UrlSerialise, SchemeHostCaseAndDefaultPorts) {
  expect_serialisations({
      {"https://10.0.0.5:8080/status", "https://10.0.0.5:8080/status"},
      {"HTTP://EXAMPLE.Com/A", "http://example.com/A"},
      {"HtTpS://Example.COM", "https://example.com/"},
      {"http://a:80/", "http://a/"},
      {"https://a:443/", "https://a/"},
      {"http://a:443/", "http://a:443/"},
      {"https://a:80/", "https://a:80/"},
      {"http://a:0080/", "http://a/"},
      {"http://a:0/", "http://a:0/"},
      {"http://a:65535/", "http://a:65535/"},
      {"http://a:/", "http://a/"},
      {"http://a:?q", "http://a/?q"},
      // What the interface builds when a user types a scheme in capitals.
      {"https://HTTP://x/status", "https://http//x/status"},
      {"http:a/b", "http://a/b"},
      {"http:///a/b", "http://a/b"},
  });
}

TEST(UrlSerialise, Ipv4Forms) {
  expect_serialisations({
      {"http://192.168.1.1/", "http://192.168.1.1/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://0x7F.0.0.0x1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://127.0.1/", "http://127.0.0.1/"},
      {"http://10.0.65535/", "http://10.0.255.255/"},
      {"http://0xffffffff/", "http://255.255.255.255/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://00/", "http://0.0.0.0/"},
      {"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
      {"http://１２７.0.0.1/", "http://127.0.0.1/"},
      // Only a last label that is a number makes an address.
      {"http://1.2.3.4.example/", "http://1.2.3.4.example/"},
      {"http://09.example/", "http://09.example/"},
  });
}

TEST(UrlSerialise, Ipv6Forms) {
  expect_serialisations({
      {"http://[::1]/", "http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[1::]/", "http://[1::]/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
      {"http://[1:0:1:0:1:0:1:0]/", "http://[1:0:1:0:1:0:1:0]/"},
      {"http://[0001:0002:0003:0004:0005:0006:0007:0008]/", "http://[1:2:3:4:5:6:7:8]/"},
      {"http://[::ffff:192.168.1.1]/", "http://[::ffff:c0a8:101]/"},
      {"http://[::127.0.0.1]/", "http://[::7f00:1]/"},
      {"http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"},
  });
}

TEST(UrlSerialise, InternationalDomainNames) {
  expect_serialisations({
      {"http://Bücher.example/", "http://xn--bcher-kva.example/"},
      {"http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"},
      // Non-transitional: the sharp s stays itself.
      {"http://faß.de/", "http://xn--fa-hia.de/"},
      {"http://ＥＸＡＭＰＬＥ.com/", "http://example.com/"},
      {"http://B%C3%BCcher.example/", "http://xn--bcher-kva.example/"},
      {"http://bücher.example./", "http://xn--bcher-kva.example./"},
      // Plain ASCII labels know no DNS length limit here.
      {"http://a_b.example/", "http://a_b.example/"},
      {"http://-a-.example/", "http://-a-.example/"},
      {"http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com/",
       "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com/"},
  });
}

TEST(UrlSerialise, PercentEncoding) {
  expect_serialisations({
      {"http://a/b c/\"d\"<e>`f`{g}^", "http://a/b%20c/%22d%22%3Ce%3E%60f%60%7Bg%7D%5E"},
      {"http://a/ü/%41%zz", "http://a/%C3%BC/%41%zz"},
      {"http://a/\x01\x7f", "http://a/%01%7F"},
      {"http://a/?q= '\"<>`{}^|", "http://a/?q=%20%27%22%3C%3E`{}^|"},
      {"http://a/?ü", "http://a/?%C3%BC"},
      {"http://a/#f \"<>`'{}#", "http://a/#f%20%22%3C%3E%60'{}#"},
      {"http://a/?q?#f#g", "http://a/?q?#f#g"},
      {"http://us er:p\"w@a/", "http://us%20er:p%22w@a/"},
      {"http://u;=[]^|:p:q@a/", "http://u%3B%3D%5B%5D%5E%7C:p%3Aq@a/"},
      {"http://a@b@c/", "http://a%40b@c/"},
      {"http://u%40x:p%3A@a/", "http://u%40x:p%3A@a/"},
      {"http://:pw@a/", "http://:pw@a/"},
      {"http://user:@a/", "http://user@a/"},
      {"http://@a/", "http://a/"},
      // Bytes that are no UTF-8 read as U+FFFD.
      {"http://a/\xff", "http://a/%EF%BF%BD"},
      {"http://a/?\xe0\x80", "http://a/?%EF%BF%BD%EF%BF%BD"},
  });
}

TEST(UrlSerialise, DotSegments) {
  expect_serialisations({
      {"http://a/./b/../c", "http://a/c"},
      {"http://a/b/..", "http://a/"},
      {"http://a/b/.", "http://a/b/"},
      {"http://a/../../x", "http://a/x"},
      {"http://a/b/%2e/c/%2E%2e/d", "http://a/b/d"},
      {"http://a/b/.%2e/c", "http://a/c"},
      {"http://a/b/%2e./c", "http://a/c"},
      {"http://a/b/..?q", "http://a/?q"},
      {"http://a/b/.#f", "http://a/b/#f"},
      {"http://a/.../b", "http://a/.../b"},
      {"http://a/%2e%2e%2e/b", "http://a/%2e%2e%2e/b"},
      {"http://a/b/..%2fc", "http://a/b/..%2fc"},
      {"http://a", "http://a/"},
      {"http://a?q", "http://a/?q"},
      {"http://a#f", "http://a/#f"},
      {"http://a/b//c/", "http://a/b//c/"},
  });
}

TEST(UrlSerialise, BackslashesControlsAndSpaces) {
  expect_serialisations({
      {"http:\\\\a\\b\\c", "http://a/b/c"},
      {"http://a\\b/../c", "http://a/c"},
      {"http:/\\/\\a/", "http://a/"},
      {"  \x01http://a/b \x1f ", "http://a/b"},
      {"ht\ttp://a\n.ex\rample/p\ta\nt\rh", "http://a.example/path"},
      {"http://a/?q\\#f\\", "http://a/?q\\#f\\"},
  });
}

TEST(UrlParse, Fields) {
  auto u = parse_url("https://us%20r:p@[::1]:8443/a/b?x=1#top");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "us%20r");
  EXPECT_EQ(u->password, "p");
  EXPECT_EQ(u->host_kind, HostKind::Ipv6);
  EXPECT_EQ(u->host, "[::1]");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->port_or_default(), 8443);
  EXPECT_EQ(u->path, "/a/b");
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "top");

  auto plain = parse_url("http://10.0.0.5");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->host_kind, HostKind::Ipv4);
  EXPECT_EQ(plain->port, std::nullopt);
  EXPECT_EQ(plain->port_or_default(), 80);
  EXPECT_EQ(plain->path, "/");
  EXPECT_EQ(plain->query, std::nullopt);
  EXPECT_EQ(plain->fragment, std::nullopt);

  auto secure = parse_url("https://example.com:443?#");
  ASSERT_TRUE(secure.ok());
  EXPECT_EQ(secure->host_kind, HostKind::Domain);
  EXPECT_EQ(secure->port_or_default(), 443);
  // An empty query or fragment is still there, and written back.
  EXPECT_EQ(secure->query, "");
  EXPECT_EQ(secure->fragment, "");
  EXPECT_EQ(secure->serialize(), "https://example.com/?#");
}

TEST(UrlParse, OtherSchemesAreOnlyNamed) {
  for (auto [input, scheme] : std::vector<std::pair<const char*, const char*>>{
           {"FTP://files.example/x", "ftp"},
           {"localhost:8080", "localhost"},
           {"mailto:a@b", "mailto"},
           {"ws://a/", "ws"},
       }) {
    SCOPED_TRACE(input);
    auto u = parse_url(input);
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(u->scheme, scheme);
    EXPECT_EQ(u->host, "");
  }
}

TEST(UrlRedact, PasswordIsHidden) {
  auto u = parse_url("https://admin:s3cr%20t@example.com:8443/status?x#y");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->serialize(), "https://admin:s3cr%20t@example.com:8443/status?x#y");
  EXPECT_EQ(u->serialize_redacted(), "https://admin:***@example.com:8443/status?x#y");

  auto no_password = parse_url("http://admin@example.com/");
  ASSERT_TRUE(no_password.ok());
  EXPECT_EQ(no_password->serialize_redacted(), "http://admin@example.com/");

  auto only_password = parse_url("http://:pw@example.com/");
  ASSERT_TRUE(only_password.ok());
  EXPECT_EQ(only_password->serialize_redacted(), "http://:***@example.com/");
}

TEST(UrlResolve, RedirectLocations) {
  auto base = parse_url("http://u:p@h.example:81/a/b/c?q#f");
  ASSERT_TRUE(base.ok());
  expect_serialisations(
      {
          {"/x", "http://u:p@h.example:81/x"},
          {"x", "http://u:p@h.example:81/a/b/x"},
          {"x/", "http://u:p@h.example:81/a/b/x/"},
          {"//other/x", "http://other/x"},
          {"\\\\other\\x", "http://other/x"},
          {"///other/x", "http://other/x"},
          {"//other:8080", "http://other:8080/"},
          {"?r", "http://u:p@h.example:81/a/b/c?r"},
          {"#g", "http://u:p@h.example:81/a/b/c?q#g"},
          {"", "http://u:p@h.example:81/a/b/c?q"},
          {".", "http://u:p@h.example:81/a/b/"},
          {"..", "http://u:p@h.example:81/a/"},
          {"../x", "http://u:p@h.example:81/a/x"},
          {"../../../../x", "http://u:p@h.example:81/x"},
          {"./x?y#z", "http://u:p@h.example:81/a/b/x?y#z"},
          {"%2e%2E/x", "http://u:p@h.example:81/a/x"},
          {"\\x", "http://u:p@h.example:81/x"},
          {"http:x", "http://u:p@h.example:81/a/b/x"},
          {"http:/x", "http://u:p@h.example:81/x"},
          {"http://n/x", "http://n/x"},
          {"https:x", "https://x/"},
          {"HTTPS://New.Example/", "https://new.example/"},
          {" \t/x\n ", "http://u:p@h.example:81/x"},
          {"//", "error EmptyHost"},
          {"//a:b/", "error InvalidPort"},
      },
      &base.value());

  auto root = parse_url("https://h.example");
  ASSERT_TRUE(root.ok());
  expect_serialisations(
      {{"x", "https://h.example/x"}, {"../x", "https://h.example/x"}, {"?a", "https://h.example/?a"}},
      &root.value());
}

struct ErrorCase {
  const char* input;
  UrlError error;
  const char* name;
  const char* description;
};

TEST(UrlErrors, NamesAndDescriptions) {
  const std::vector<ErrorCase> cases = {
      {"http://", UrlError::EmptyHost, "EmptyHost", "empty host"},
      {"http://xn--a.example/", UrlError::IdnaError, "IdnaError", "invalid international domain name"},
      {"http://a:65536/", UrlError::InvalidPort, "InvalidPort", "invalid port number"},
      {"http://1.2.3.256/", UrlError::InvalidIpv4Address, "InvalidIpv4Address", "invalid IPv4 address"},
      {"http://[::1/", UrlError::InvalidIpv6Address, "InvalidIpv6Address", "invalid IPv6 address"},
      {"http://a<b/", UrlError::InvalidDomainCharacter, "InvalidDomainCharacter", "invalid domain character"},
      {"/status", UrlError::RelativeUrlWithoutBase, "RelativeUrlWithoutBase", "relative URL without a base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = parse_url(c.input);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(url_error_name(r.error()), c.name);
    EXPECT_EQ(url_error_description(r.error()), c.description);
  }

  auto opaque = parse_url("mailto:a@b");
  ASSERT_TRUE(opaque.ok());
  auto r = parse_url("x", &opaque.value());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(url_error_name(r.error()), "RelativeUrlWithCannotBeABaseBase");
  EXPECT_EQ(url_error_description(r.error()), "relative URL with a cannot-be-a-base base");

  // Only a non-special URL could meet this one; the texts are kept all the same.
  EXPECT_EQ(url_error_name(UrlError::SetHostOnCannotBeABaseUrl), "SetHostOnCannotBeABaseUrl");
  EXPECT_EQ(url_error_description(UrlError::SetHostOnCannotBeABaseUrl),
            "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set");
  EXPECT_EQ(url_error_name(UrlError::Overflow), "Overflow");
  EXPECT_EQ(url_error_description(UrlError::Overflow), "URLs more than 4 GB are not supported");
}

TEST(UrlErrors, EachKindOfFault) {
  const std::vector<std::pair<const char*, UrlError>> cases = {
      {"http:///", UrlError::EmptyHost},
      {"http://user@/x", UrlError::EmptyHost},
      {"http://u:p@", UrlError::EmptyHost},
      {"http://:80/", UrlError::EmptyHost},
      {"http://?q", UrlError::EmptyHost},
      {"http://#f", UrlError::EmptyHost},
      {"https://%C2%AD/", UrlError::EmptyHost},
      {"http://xn--/", UrlError::IdnaError},
      {"http://%80/", UrlError::IdnaError},
      {"http://a\xE2\x80\x8C"
       "b.example/",
       UrlError::IdnaError},
      {"http://a:b/", UrlError::InvalidPort},
      {"http://a:1b/", UrlError::InvalidPort},
      {"http://a:-1/", UrlError::InvalidPort},
      {"http://a:99999999999999999999/", UrlError::InvalidPort},
      {"http://a: 80/", UrlError::InvalidPort},
      {"http://1.2.3.4.5/", UrlError::InvalidIpv4Address},
      {"http://256.1.1.1/", UrlError::InvalidIpv4Address},
      {"http://4294967296/", UrlError::InvalidIpv4Address},
      {"http://0x100000000/", UrlError::InvalidIpv4Address},
      {"http://1.2.3.09/", UrlError::InvalidIpv4Address},
      {"http://1..2/", UrlError::InvalidIpv4Address},
      {"http://example.1/", UrlError::InvalidIpv4Address},
      {"http://example.0x/", UrlError::InvalidIpv4Address},
      {"http://[1:2:3:4:5:6:7:8:9]/", UrlError::InvalidIpv6Address},
      {"http://[1::2::3]/", UrlError::InvalidIpv6Address},
      {"http://[1:2:3:4:5:6:7]/", UrlError::InvalidIpv6Address},
      {"http://[:1]/", UrlError::InvalidIpv6Address},
      {"http://[1:]/", UrlError::InvalidIpv6Address},
      {"http://[12345::]/", UrlError::InvalidIpv6Address},
      {"http://[::1.2.3]/", UrlError::InvalidIpv6Address},
      {"http://[::1.2.3.04]/", UrlError::InvalidIpv6Address},
      {"http://[::1.2.3.256]/", UrlError::InvalidIpv6Address},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", UrlError::InvalidIpv6Address},
      {"http://[::1%25eth0]/", UrlError::InvalidIpv6Address},
      {"http://[::1]x/", UrlError::InvalidIpv6Address},
      {"http://a b/", UrlError::InvalidDomainCharacter},
      {"http://a%20b/", UrlError::InvalidDomainCharacter},
      {"http://a%25b/", UrlError::InvalidDomainCharacter},
      {"http://a%zz/", UrlError::InvalidDomainCharacter},
      {"http://a^b/", UrlError::InvalidDomainCharacter},
      {"http://a|b/", UrlError::InvalidDomainCharacter},
      {"http://a%00b/", UrlError::InvalidDomainCharacter},
      {"http://a[b]/", UrlError::InvalidDomainCharacter},
      {"http://bü<cher/", UrlError::InvalidDomainCharacter},
      {"http://a\xEF\xBC\x9C"
       "b/",
       UrlError::InvalidDomainCharacter},
      {"10.0.0.5:8080", UrlError::RelativeUrlWithoutBase},
      {"", UrlError::RelativeUrlWithoutBase},
      {"  ", UrlError::RelativeUrlWithoutBase},
      {"//host/x", UrlError::RelativeUrlWithoutBase},
  };
  for (const auto& [input, error] : cases) {
    SCOPED_TRACE(input);
    auto r = parse_url(input);
    ASSERT_FALSE(r.ok()) << r->serialize();
    EXPECT_EQ(url_error_name(r.error()), url_error_name(error));
  }
}

// A URL of more than 4 GiB is refused before a byte of it is read: the pages
// are reserved, never touched.
TEST(UrlErrors, OverflowOnHugeInput) {
  const std::size_t size = (std::size_t{1} << 32) + 1;
#if defined(_WIN32)
  void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READONLY);
  ASSERT_NE(pages, nullptr);
  auto r = parse_url(std::string_view(static_cast<const char*>(pages), size));
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto r = parse_url(std::string_view(static_cast<const char*>(pages), size));
  munmap(pages, size);
#endif
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), UrlError::Overflow);
}

}  // namespace
}  // namespace lumisk::http
