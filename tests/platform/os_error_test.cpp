#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace lumisk {
namespace {

TEST(OsErrorText, DescriptionThenCode) {
  EXPECT_EQ(os_error_text(ENODEV), "No such device (os error 19)");
  EXPECT_EQ(os_error_text(ECONNREFUSED), "Connection refused (os error 111)");
  EXPECT_EQ(os_error_text(timed_out_error_code()), "Resource temporarily unavailable (os error 11)");
}

TEST(OsErrorText, UnknownCodeStillNamesTheCode) {
  std::string text = os_error_text(99999);
  EXPECT_NE(text.find("99999"), std::string::npos);
  EXPECT_TRUE(text.ends_with(" (os error 99999)")) << text;
}

}  // namespace
}  // namespace lumisk
