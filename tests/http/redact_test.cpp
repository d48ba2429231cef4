// Passwords in any URL-like text that the user sees are hidden.
#include <gtest/gtest.h>

#include <string>

#include "platform/http/redact.hpp"

namespace lumisk::http {
namespace {

struct Case {
  std::string text;
  std::string shown;
};

void expect_shown(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(redact_passwords(c.text), c.shown) << c.text;
    EXPECT_EQ(redact_passwords(c.shown), c.shown) << "shown again: " << c.shown;
  }
}

TEST(RedactPasswords, HidesOnlyThePasswordOfAUrl) {
  expect_shown({
      {"https://user:secret@host/api", "https://user:***@host/api"},
      {"http://user:secret@host:8080", "http://user:***@host:8080"},
      {"https://host/api", "https://host/api"},
      {"https://user@host/api", "https://user@host/api"},
      {"https://user:@host", "https://user:@host"},
      // A raw '@' or a space inside the password: the last '@' of the authority ends it.
      {"https://u:p@ss@host/x", "https://u:***@host/x"},
      {"https://u:p w@host/x", "https://u:***@host/x"},
      {"https://u:p:q@host", "https://u:***@host"},
      {"", ""},
      {"no url at all", "no url at all"},
      {"https://", "https://"},
      {"https://u:p@", "https://u:***@"},
  });
}

TEST(RedactPasswords, WhereverAUrlReaderFindsAnAuthority) {
  expect_shown({
      // Schemes in any case, and the special ones with one slash or none.
      {"HTTP://user:secret@127.0.0.1:1", "HTTP://user:***@127.0.0.1:1"},
      {"hTtPs://user:secret@h", "hTtPs://user:***@h"},
      {"http:user:secret@h/x", "http:user:***@h/x"},
      {"HTTPS:/user:secret@h", "HTTPS:/user:***@h"},
      {"ftp://u2:srvpw@files.example/fw.bin", "ftp://u2:***@files.example/fw.bin"},
      {"wss:u:pw@h", "wss:u:***@h"},
      // Backslashes stand for slashes; tabs and line breaks are dropped by readers.
      {"http:\\\\u:pw@h", "http:\\\\u:***@h"},
      {"ht\ttp:u:pw@h", "ht\ttp:u:***@h"},
      {"http:/\t/u:pw@h", "http:/\t/u:***@h"},
      // A scheme-relative location, and any other scheme with "//".
      {"//u2:srvpw@[::bad/", "//u2:***@[::bad/"},
      {"myapp://u:pw@h/", "myapp://u:***@h/"},
  });
}

TEST(RedactPasswords, EveryUrlOfAnErrorText) {
  expect_shown({
      {"https://u:pw@h/status: status code 404 (redirected from http://u:pw@h/status)",
       "https://u:***@h/status: status code 404 (redirected from http://u:***@h/status)"},
      {"http://127.0.0.1:1/status: Bad URL: Bad redirection: http://u2:srvpw@[::bad/: invalid IPv6 address",
       "http://127.0.0.1:1/status: Bad URL: Bad redirection: http://u2:***@[::bad/: invalid IPv6 address"},
      {"http://h/status: Bad URL: Bad redirection: http:u2:srvpw@[::bad: invalid IPv6 address",
       "http://h/status: Bad URL: Bad redirection: http:u2:***@[::bad: invalid IPv6 address"},
      {"http://h/status: Unknown Scheme: ftp://u2:srvpw@files.example/fw.bin",
       "http://h/status: Unknown Scheme: ftp://u2:***@files.example/fw.bin"},
  });
}

TEST(RedactPasswords, CredentialsOutsideTheAuthorityToo) {
  expect_shown({
      // What a reader takes for a path or a query still looks like a secret.
      {"https://host/user:pw@x", "https://host/user:***@x"},
      {"https://host?user:pw@x", "https://host?user:***@x"},
      {"https://https://user:pw@x", "https://https://user:***@x"},
      {"see user:pw@host for it", "see user:***@host for it"},
      // Words end at white space, quotes and brackets, so the text around stays.
      {R"({"contact":"ops@example.com"})", R"({"contact":"ops@example.com"})"},
      {R"({"link":"a:b@c"})", R"({"link":"a:***@c"})"},
      {"mail ops@example.com: done", "mail ops@example.com: done"},
      // No ':' before the '@': a user name, shown.
      {"https://admin@host/a:b", "https://admin@host/a:b"},
  });
}

TEST(RedactPasswords, LongTextsTakeLinearTime) {
  // Many '@' and ':' in one authority and in one word: a quadratic scan would
  // take minutes over these.
  std::string authority = "http:" + std::string(1 << 20, '@') + std::string(1 << 20, ':') + "@";
  EXPECT_EQ(redact_passwords(authority), "http:" + std::string(1 << 20, '@') + ":***@");
  std::string specials;
  for (int i = 0; i < 200000; ++i)
    specials += "http:x";
  specials += ":y@";
  EXPECT_EQ(redact_passwords(specials), "http:xhttp:***@");
}

}  // namespace
}  // namespace lumisk::http
