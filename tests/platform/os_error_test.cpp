#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace lumisk {
namespace {

#if defined(_WIN32)
// Windows words its codes through FormatMessageW in the system's language, and
// wine words them differently again: only the form is the same everywhere.
TEST(OsErrorText, DescriptionThenCode) {
  for (const int code :
       {2 /* ERROR_FILE_NOT_FOUND */, 5 /* ERROR_ACCESS_DENIED */, 8 /* ERROR_NOT_ENOUGH_MEMORY */}) {
    const std::string text = os_error_text(code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    const std::string description = text.substr(0, text.size() - suffix.size());
    EXPECT_FALSE(description.empty()) << code;
    EXPECT_EQ(description.find("OS Error"), std::string::npos) << text;
    // The system ends its texts with a line end, which is no part of them.
    EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(description.back(), ' ') << text;
  }
  EXPECT_EQ(timed_out_error_code(), 10060);  // WSAETIMEDOUT
}

TEST(OsErrorText, ACodeWithoutTextNamesTheLookupsOwnFailure) {
  // 317 is ERROR_MR_MID_NOT_FOUND: the system has no text for the code.
  EXPECT_EQ(os_error_text(99999), "OS Error 99999 (FormatMessageW() returned error 317) (os error 99999)");
}

TEST(OsErrorText, ARefusedThreadIsDescribedByItsErrnoValue) {
  // POSIX threads on Windows report a refused thread start as EAGAIN.
  EXPECT_EQ(thread_error_text(EAGAIN), "Resource temporarily unavailable (os error 11)");
}
#else
TEST(OsErrorText, DescriptionThenCode) {
  EXPECT_EQ(os_error_text(ENODEV), "No such device (os error 19)");
  EXPECT_EQ(os_error_text(ECONNREFUSED), "Connection refused (os error 111)");
  EXPECT_EQ(os_error_text(timed_out_error_code()), "Resource temporarily unavailable (os error 11)");
}
#endif

TEST(OsErrorText, UnknownCodeStillNamesTheCode) {
  std::string text = os_error_text(99999);
  EXPECT_NE(text.find("99999"), std::string::npos);
  EXPECT_TRUE(text.ends_with(" (os error 99999)")) << text;
}

}  // namespace
}  // namespace lumisk
