#include <gtest/gtest.h>

#include <string>

#include "ui/url_display.hpp"

namespace lumisk::ui {
namespace {

struct Case {
  std::string typed;
  std::string shown;
};

TEST(RedactUrlPassword, HidesOnlyThePassword) {
  const Case cases[] = {
      {"https://user:secret@host/api", "https://user:***@host/api"},
      {"http://user:secret@host:8080", "http://user:***@host:8080"},
      {"https://host/api", "https://host/api"},
      {"https://user@host/api", "https://user@host/api"},
      {"https://user:@host", "https://user:@host"},
      // An '@' after the authority is path or query, not user information.
      {"https://host/a:b@c", "https://host/a:b@c"},
      {"https://host?x=a:b@c", "https://host?x=a:b@c"},
      {"https://host#a:b@c", "https://host#a:b@c"},
      // A raw '@' inside the password: the last '@' of the authority ends it.
      {"https://u:p@ss@host/x", "https://u:***@host/x"},
      // Every URL in an error text, as a redirect's text holds two.
      {"https://u:pw@h/status: status code 404 (redirected from http://u:pw@h/status)",
       "https://u:***@h/status: status code 404 (redirected from http://u:***@h/status)"},
      {"no url at all", "no url at all"},
      {"", ""},
      {"https://", "https://"},
      {"https://u:p@", "https://u:***@"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_url_password(c.typed), c.shown) << c.typed;
  }
}

}  // namespace
}  // namespace lumisk::ui
