// The JSON reader and compact writer: accepted texts, failure texts with their
// positions, number types at the range edges, nesting limits.
#include "platform/json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <string_view>

namespace lumisk::json {
namespace {

using namespace std::string_literals;

std::string repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += part;
  return out;
}

// A short label of a case's input for test names: letters and digits kept,
// everything else shown as '_' (the assertion messages show the real text).
std::string label(std::string_view input) {
  std::uint32_t hash = 2166136261u;  // FNV-1a keeps labels of similar inputs apart
  for (const char c : input)
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string out = std::to_string(hash % 100000) + "_";
  for (const char c : input.substr(0, 32)) {
    out.push_back((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_');
  }
  return out;
}

struct CompactCase {
  std::string input;
  std::string compact;
};

void PrintTo(const CompactCase& c, std::ostream* os) {
  *os << label(c.input);
}

class JsonCompactTextTest : public ::testing::TestWithParam<CompactCase> {};

TEST_P(JsonCompactTextTest, ReadsAndWritesCompactly) {
  const auto& c = GetParam();
  const auto value = read(c.input);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(to_compact_text(*value), c.compact);
  // The compact text is itself a JSON text of the same value.
  const auto again = read(c.compact);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *value);
  EXPECT_EQ(to_compact_text(*again), c.compact);
}

INSTANTIATE_TEST_SUITE_P(
    Json, JsonCompactTextTest,
    ::testing::Values(
        // Literals and white space of all four kinds around and between tokens.
        CompactCase{"null", "null"}, CompactCase{" \t\r\ntrue\n", "true"}, CompactCase{"false", "false"},
        CompactCase{"[ 1 ,\t2\r,\n3 ]", "[1,2,3]"}, CompactCase{"[]", "[]"}, CompactCase{"{ }", "{}"},
        CompactCase{"[[],{},[[]]]", "[[],{},[[]]]"},
        // Members in ascending byte order; a repeated key keeps its last value.
        CompactCase{R"({"version":"2.0","result":"fail"})", R"({"result":"fail","version":"2.0"})"},
        CompactCase{R"({"b":1,"a":2,"B":3,"":4})", R"({"":4,"B":3,"a":2,"b":1})"},
        CompactCase{R"({"a":1,"a":2})", R"({"a":2})"},
        CompactCase{R"({"a":[1],"b":{"c":true},"a":null})", R"({"a":null,"b":{"c":true}})"},
        CompactCase{R"({"é":1,"z":2,"\u0000":3})", R"({"\u0000":3,"z":2,"é":1})"},
        // Escapes: only quote, backslash and control characters are written escaped.
        CompactCase{R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
        CompactCase{R"("\u0000\u0001\u001f\u007f")", "\"\\u0000\\u0001\\u001f\x7f\""},
        CompactCase{R"("\u000B\u001B")", R"("\u000b\u001b")"}, CompactCase{R"("a/b")", R"("a/b")"},
        // Non-ASCII text, raw or escaped, comes out raw.
        CompactCase{"\"h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80\"",
                    "\"h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80\""},
        CompactCase{R"("\u00e9\u2713\uD83D\uDE00")", "\"\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\""},
        CompactCase{R"("\uDBFF\uDFFF")", "\"\xF4\x8F\xBF\xBF\""},
        // Integers at the edges of both ranges; beyond them, doubles.
        CompactCase{"0", "0"}, CompactCase{"-1", "-1"},
        CompactCase{"18446744073709551615", "18446744073709551615"},
        CompactCase{"18446744073709551616", "18446744073709551616.0"},
        CompactCase{"9223372036854775807", "9223372036854775807"},
        CompactCase{"-9223372036854775808", "-9223372036854775808"},
        CompactCase{"-9223372036854775809", "-9223372036854775808.0"}, CompactCase{"-0", "-0.0"},
        CompactCase{"-0.0", "-0.0"}, CompactCase{"0.0", "0.0"},
        // Doubles in their shortest form, still readable as doubles.
        CompactCase{"1.0", "1.0"}, CompactCase{"1E2", "100.0"}, CompactCase{"0.1", "0.1"},
        CompactCase{"1e300", "1e+300"}, CompactCase{"1.5e-7", "1.5e-07"}, CompactCase{"-2.5E+3", "-2500.0"},
        CompactCase{"0.30000000000000004", "0.30000000000000004"},
        CompactCase{"3.141592653589793238462643383279", "3.141592653589793"},
        CompactCase{"1.7976931348623157e308", "1.7976931348623157e+308"}, CompactCase{"5e-324", "5e-324"},
        CompactCase{"2.4e-324", "0.0"}, CompactCase{"1e-400", "0.0"}, CompactCase{"-1e-400", "-0.0"},
        CompactCase{"123456789012345678901234567890", "1.2345678901234568e+29"},
        CompactCase{"[1e16,1e15]", "[1e+16,1e+15]"}));

struct KindCase {
  std::string input;
  Kind alternative;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << label(c.input);
}

class JsonNumberKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(JsonNumberKindTest, KeepsIntegersWhileTheyFit) {
  const auto value = read(GetParam().input);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(value->kind(), GetParam().alternative);
}

constexpr Kind UNSIGNED = Kind::Unsigned, SIGNED = Kind::Signed, DOUBLE = Kind::Double;
INSTANTIATE_TEST_SUITE_P(Json, JsonNumberKindTest,
                         ::testing::Values(KindCase{"0", UNSIGNED},
                                           KindCase{"18446744073709551615", UNSIGNED},
                                           KindCase{"18446744073709551616", DOUBLE}, KindCase{"-1", SIGNED},
                                           KindCase{"-9223372036854775808", SIGNED},
                                           KindCase{"-9223372036854775809", DOUBLE}, KindCase{"-0", DOUBLE},
                                           KindCase{"1.0", DOUBLE}, KindCase{"1e2", DOUBLE},
                                           KindCase{"1E+0", DOUBLE}, KindCase{"10e-1", DOUBLE}));

TEST(JsonNumberKindTest, ValuesAtTheEdgesAreExact) {
  EXPECT_EQ(read("18446744073709551615")->as_unsigned(), UINT64_MAX);
  EXPECT_EQ(read("-9223372036854775808")->as_signed(), INT64_MIN);
  const auto minus_zero = *read("-0")->as_double();
  EXPECT_TRUE(minus_zero == 0.0 && std::signbit(minus_zero));
  EXPECT_EQ(read("0.1")->as_double(), 0.1);
  EXPECT_EQ(read("2.5e-324")->as_double(), 5e-324);
}

struct FailureCase {
  std::string input;
  std::string failure;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << label(c.input);
}

class JsonFailureTextTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(JsonFailureTextTest, NamesTheProblemAndWhereItWasFound) {
  const auto value = read(GetParam().input);
  ASSERT_FALSE(value.ok()) << to_compact_text(*value);
  EXPECT_EQ(value.error(), GetParam().failure);
}

// Columns count bytes from 1 within their line; a line feed belongs to the line
// it ends; a problem at the end of the input sits on its last byte.
INSTANTIATE_TEST_SUITE_P(
    Json, JsonFailureTextTest,
    ::testing::Values(
        FailureCase{"", "EOF while parsing a value at line 1 column 0"},
        FailureCase{"   ", "EOF while parsing a value at line 1 column 3"},
        FailureCase{"\n\n", "EOF while parsing a value at line 2 column 1"},
        FailureCase{R"({"result":"ok"} x)", "trailing characters at line 1 column 17"},
        FailureCase{"{}\n\n  }", "trailing characters at line 3 column 3"},
        FailureCase{"1 2", "trailing characters at line 1 column 3"},
        FailureCase{"[1", "EOF while parsing a list at line 1 column 2"},
        FailureCase{"[1,\n", "EOF while parsing a value at line 1 column 4"},
        FailureCase{"[", "EOF while parsing a list at line 1 column 1"},
        FailureCase{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        FailureCase{R"({"a")", "EOF while parsing an object at line 1 column 4"},
        FailureCase{R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        FailureCase{R"({"a":1,)", "EOF while parsing an object at line 1 column 7"},
        FailureCase{"{", "EOF while parsing an object at line 1 column 1"},
        FailureCase{R"("abc)", "EOF while parsing a string at line 1 column 4"},
        FailureCase{R"("abc\)", "EOF while parsing a string at line 1 column 5"},
        FailureCase{R"("\u12)", "EOF while parsing a string at line 1 column 5"},
        FailureCase{"\"\xC3", "EOF while parsing a string at line 1 column 2"},
        FailureCase{R"({"a" 1})", "expected `:` at line 1 column 6"},
        FailureCase{R"({"a",1})", "expected `:` at line 1 column 5"},
        FailureCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        FailureCase{"[\n1\n2]", "expected `,` or `]` at line 3 column 1"},
        FailureCase{"[1}", "expected `,` or `]` at line 1 column 3"},
        FailureCase{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        FailureCase{R"({"a":1])", "expected `,` or `}` at line 1 column 7"},
        FailureCase{"tru", "EOF while parsing a value at line 1 column 3"},
        FailureCase{"trUe", "expected ident at line 1 column 3"},
        FailureCase{"[nul]", "expected ident at line 1 column 5"},
        FailureCase{"fals e", "expected ident at line 1 column 5"},
        FailureCase{"True", "expected value at line 1 column 1"},
        FailureCase{"]", "expected value at line 1 column 1"},
        FailureCase{"[,1]", "expected value at line 1 column 2"},
        FailureCase{R"({"a":})", "expected value at line 1 column 6"},
        FailureCase{"'a'", "expected value at line 1 column 1"},
        FailureCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        FailureCase{"\f[]", "expected value at line 1 column 1"},
        FailureCase{R"("\x")", "invalid escape at line 1 column 3"},
        FailureCase{R"("\U0041")", "invalid escape at line 1 column 3"},
        FailureCase{R"("\u12G4")", "invalid escape at line 1 column 6"},
        FailureCase{R"("\u12")", "unexpected end of hex escape at line 1 column 6"},
        FailureCase{"-", "EOF while parsing a value at line 1 column 1"},
        FailureCase{"1.", "EOF while parsing a value at line 1 column 2"},
        FailureCase{"1e+", "EOF while parsing a value at line 1 column 3"},
        FailureCase{"-a", "invalid number at line 1 column 2"},
        FailureCase{"01", "invalid number at line 1 column 2"},
        FailureCase{"-012", "invalid number at line 1 column 3"},
        FailureCase{"1.e3", "invalid number at line 1 column 3"},
        FailureCase{"[1.]", "invalid number at line 1 column 4"},
        FailureCase{"1e+-2", "invalid number at line 1 column 4"},
        FailureCase{"+1", "expected value at line 1 column 1"},
        FailureCase{".5", "expected value at line 1 column 1"},
        FailureCase{"1e400", "number out of range at line 1 column 5"},
        FailureCase{"[\n-1.5e309]", "number out of range at line 2 column 8"},
        FailureCase{"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
        FailureCase{R"("\uDC00")", "invalid unicode code point at line 1 column 7"},
        FailureCase{"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        FailureCase{"\"a\x80\"", "invalid unicode code point at line 1 column 3"},
        FailureCase{"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
        FailureCase{"\"\xE0\x80\xAF\"", "invalid unicode code point at line 1 column 3"},
        FailureCase{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
        FailureCase{"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
        FailureCase{"\"\xE2\x9C\"", "invalid unicode code point at line 1 column 4"},
        FailureCase{"\"a\tb\"",
                    "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        FailureCase{"[\"a\nb\"]",
                    "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        FailureCase{"\"\0\""s,
                    "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        FailureCase{"{1:2}", "key must be a string at line 1 column 2"},
        FailureCase{R"({"a":1, b:2})", "key must be a string at line 1 column 9"},
        FailureCase{"{'a':1}", "key must be a string at line 1 column 2"},
        FailureCase{R"("\uD800")", "lone leading surrogate in hex escape at line 1 column 8"},
        FailureCase{R"("\uD800\n")", "lone leading surrogate in hex escape at line 1 column 9"},
        FailureCase{R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        FailureCase{R"("\uD800\uD800")", "lone leading surrogate in hex escape at line 1 column 13"},
        FailureCase{"[1,]", "trailing comma at line 1 column 4"},
        FailureCase{"[1,\n ]", "trailing comma at line 2 column 2"},
        FailureCase{R"({"a":1,})", "trailing comma at line 1 column 8"},
        FailureCase{"{\r\n\"a\":1\r\n,\r\n}", "trailing comma at line 4 column 1"},
        FailureCase{std::string(129, '[') + std::string(129, ']'),
                    "recursion limit exceeded at line 1 column 129"},
        FailureCase{"[\n" + repeat(R"({"a":)", 127) + "{", "recursion limit exceeded at line 2 column 636"}));

TEST(JsonNestingTest, HoldsOneHundredTwentyEightLevels) {
  const auto value = read(std::string(128, '[') + std::string(128, ']'));
  ASSERT_TRUE(value.ok()) << value.error();
  std::string objects;
  for (int i = 0; i < 127; ++i)
    objects += R"({"a":)";
  objects += "{}" + std::string(127, '}');
  const auto nested = read(objects);
  ASSERT_TRUE(nested.ok()) << nested.error();
  EXPECT_EQ(to_compact_text(*nested), objects);
}

TEST(JsonNestingTest, DeepInputFailsWithoutExhaustingTheStack) {
  for (const char* open : {"[", "{\"a\":", "[{\"a\":"}) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i)
      text += open;
    const auto value = read(text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << value.error();
  }
}

TEST(JsonValueTest, FindsMembersAndTellsStrings) {
  const auto value = read(R"({"result":"ok","version":7,"result":"ok"})");
  ASSERT_TRUE(value.ok()) << value.error();
  ASSERT_TRUE(value->is_object());
  const auto result = value->find("result");
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->is_string());
  EXPECT_EQ(*result->as_string(), "ok");
  const auto version = value->find("version");
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->is_string());
  EXPECT_EQ(version->as_string(), std::nullopt);
  EXPECT_EQ(value->find("missing"), std::nullopt);
  EXPECT_EQ(value->find("Result"), std::nullopt);
  // Lookup on anything but an object finds nothing.
  EXPECT_EQ(read(R"(["result"])")->find("result"), std::nullopt);
  EXPECT_EQ(read(R"("result")")->find("result"), std::nullopt);
  EXPECT_TRUE(read("null")->is_null());
}

TEST(JsonValueTest, ReadsBytesWithEmbeddedZeros) {
  const std::uint8_t bytes[] = {'"', 'a', '\\', 'u', '0', '0', '0', '0', 'b', '"'};
  const auto value = read(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(*value->as_string(), "a\0b"s);
  EXPECT_EQ(to_compact_text(*value), R"("a\u0000b")");
}

}  // namespace
}  // namespace lumisk::json
