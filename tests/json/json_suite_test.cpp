// The public JSON parsing suite, read from the copy kept in the repository:
// every y_ document is accepted, every n_ document is rejected with one of the
// reader's problem texts, every i_ document returns (either way) intact.
#include "platform/json/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumisk::json {
namespace {

namespace fs = std::filesystem;

const fs::path SUITE_DIR = fs::path(LUMISK_SOURCE_DIR) / "tests/json/data/json-test-suite/test_parsing";

// Documents whose verdict here differs from the suite's, with the reason. None
// do: every y_ is accepted and every n_ rejected. Add a line here, never a
// silent skip, if a decision against the suite is ever made.
const std::map<std::string, std::string_view> OVERRIDES = {};

constexpr std::array<std::string_view, 20> PROBLEM_TEXTS = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};

// Whether `failure` is a listed problem followed by " at line N column M".
bool is_listed_failure(const std::string& failure) {
  const auto at = failure.rfind(" at line ");
  if (at == std::string::npos) return false;
  const std::string_view problem(failure.data(), at);
  if (std::find(PROBLEM_TEXTS.begin(), PROBLEM_TEXTS.end(), problem) == PROBLEM_TEXTS.end()) return false;
  const std::string_view where = std::string_view(failure).substr(at + 9);
  const auto column = where.find(" column ");
  if (column == std::string_view::npos || column == 0) return false;
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(where.substr(0, column)) && digits(where.substr(column + 8));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JsonSuiteTest, EveryDocumentGetsTheSuitesVerdict) {
  ASSERT_TRUE(fs::is_directory(SUITE_DIR)) << "the JSON test suite is missing: " << SUITE_DIR;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(SUITE_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::map<char, int> counts;
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    const char verdict = name[0];
    ASSERT_TRUE(name.size() > 2 && name[1] == '_' && (verdict == 'y' || verdict == 'n' || verdict == 'i'))
        << "unexpected file in the suite: " << name;
    ++counts[verdict];
    SCOPED_TRACE(name);
    const auto value = read(read_file(path));
    if (OVERRIDES.contains(name)) continue;
    if (verdict == 'y') {
      EXPECT_TRUE(value.ok()) << value.error();
    } else if (verdict == 'n') {
      EXPECT_FALSE(value.ok()) << to_compact_text(*value);
    }
    if (value.ok()) {
      // What is accepted is written and read back as the same value.
      const auto again = read(to_compact_text(*value));
      ASSERT_TRUE(again.ok()) << again.error();
      EXPECT_EQ(*again, *value);
    } else {
      EXPECT_TRUE(is_listed_failure(value.error())) << value.error();
    }
  }
  // The copied suite holds 95 y_, 188 n_ and 35 i_ documents; fewer means it
  // was cut short.
  EXPECT_GE(counts['y'], 95);
  EXPECT_GE(counts['n'], 188);
  EXPECT_GE(counts['i'], 35);
}

}  // namespace
}  // namespace lumisk::json
