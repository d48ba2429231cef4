#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "http_probe/check_result.hpp"
#include "ui/http_check_row.hpp"

namespace lumisk::ui {
namespace {

struct NormaliseCase {
  const char* name;
  std::string input;
  std::optional<std::string> expected;
  friend void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.name; }
};

// Every code point with the White_Space property, one after another.
const std::string ALL_WHITE_SPACE =
    "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
    "\u2028\u2029\u202F\u205F\u3000";

class NormaliseCheckUrl : public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseCheckUrl, GivesTheTextToCheck) {
  const NormaliseCase& c = GetParam();
  EXPECT_EQ(normalise_check_url(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseCheckUrl,
    testing::Values(
        NormaliseCase{"Empty", "", std::nullopt}, NormaliseCase{"AsciiSpacesOnly", " \t \r\n ", std::nullopt},
        NormaliseCase{"EveryUnicodeWhiteSpace", ALL_WHITE_SPACE, std::nullopt},
        NormaliseCase{"UnicodeSpacesAroundAddress", "\u00A0\u3000 10.0.0.5:8080\u2009\u202F\u0085",
                      "https://10.0.0.5:8080"},
        NormaliseCase{"AllWhiteSpaceOnBothEnds", ALL_WHITE_SPACE + "host" + ALL_WHITE_SPACE, "https://host"},
        // U+200B ZERO WIDTH SPACE and U+FEFF lack the property, so they stay.
        NormaliseCase{"ZeroWidthSpaceIsNoWhiteSpace", "\u200Bhost\uFEFF", "https://\u200Bhost\uFEFF"},
        NormaliseCase{"InnerSpacesStay", " a b ", "https://a b"},
        NormaliseCase{"PortWithoutScheme", "10.0.0.5:8080", "https://10.0.0.5:8080"},
        NormaliseCase{"HttpKeptAfterTrimming", "  http://device.local:80  ", "http://device.local:80"},
        NormaliseCase{"HttpsKept", "https://device.example.com", "https://device.example.com"},
        // Schemes are compared without regard to letter case and kept as typed.
        NormaliseCase{"CapitalHttpsKept", "HTTPS://device", "HTTPS://device"},
        NormaliseCase{"CapitalHttpKept", "HTTP://user:secret@127.0.0.1:1", "HTTP://user:secret@127.0.0.1:1"},
        NormaliseCase{"MixedCaseSchemeKept", " hTtP://device ", "hTtP://device"},
        NormaliseCase{"FullwidthLetterIsNoScheme", "\uFF28TTP://device", "https://\uFF28TTP://device"},
        NormaliseCase{"TrailingSlashesKept", "device.local//", "https://device.local//"},
        NormaliseCase{"SchemeAloneIsKept", "http://", "http://"},
        NormaliseCase{"SchemePrefixWithoutSlashes", "http:device", "https://http:device"}),
    [](const testing::TestParamInfo<NormaliseCase>& info) { return std::string(info.param.name); });

TEST(NormaliseCheckUrl, StatusUrlOfAnAddressWithPortAppendsThePath) {
  const auto url = normalise_check_url("10.0.0.5:8080");
  ASSERT_TRUE(url);
  EXPECT_EQ(http_probe::build_status_url(*url), "https://10.0.0.5:8080/status");
}

}  // namespace
}  // namespace lumisk::ui
