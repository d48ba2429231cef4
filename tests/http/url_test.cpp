#include "platform/http/url.hpp"

#include <gtest/gtest.h>

namespace lumisk::http {
namespace {

TEST(UrlParse, Smoke) {
  auto u = parse_url("https://10.0.0.5:8080/status");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->serialize(), "https://10.0.0.5:8080/status");
}

}  // namespace
}  // namespace lumisk::http
