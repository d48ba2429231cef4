// The JSON document beyond the tables of small texts: documents large enough to
// fill several blocks of the reader's storage, objects with many members,
// long and escaped strings checked against a plain model, the limits of the
// compact number form, and the lifetime of values.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.hpp"

namespace lumisk::json {
namespace {

using namespace std::string_literals;

// The compact text of an object of string keys and integer values, from a plain
// map: the model that the reader's key order and repeated keys must match.
std::string model_object(const std::map<std::string, int>& members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    if (text.size() > 1) text += ",";
    text += "\"" + key + "\":" + std::to_string(value);
  }
  return text + "}";
}

// Keys from a small alphabet, so that many repeat and many share long prefixes;
// one in fifty is longer than 255 bytes.
std::string random_key(std::mt19937& random) {
  std::string key;
  const std::size_t length = random() % 50 == 0 ? 256 + random() % 64 : random() % 12;
  for (std::size_t i = 0; i < length; ++i)
    key += static_cast<char>('a' + random() % 3);
  return key;
}

struct ObjectCase {
  std::string text;
  std::map<std::string, int> model;
};

ObjectCase random_object(std::mt19937& random, int members) {
  ObjectCase c{"{", {}};
  for (int i = 0; i < members; ++i) {
    const std::string key = random_key(random);
    const int value = static_cast<int>(random() % 1000);
    if (i > 0) c.text += ",";
    c.text += "\"" + key + "\":" + std::to_string(value);
    c.model.insert_or_assign(key, value);
  }
  c.text += "}";
  return c;
}

TEST(JsonDocumentTest, ObjectsOfAnySizeHoldTheirKeysInOrderWithTheLastValue) {
  std::mt19937 random(20240517);
  // Around the size up to which keys are sorted on the stack, and far beyond it:
  // the largest spans several blocks of storage, and so does its member index.
  for (const int members : {0, 1, 2, 31, 32, 33, 1000, 200000}) {
    const ObjectCase c = random_object(random, members);
    const auto document = read(c.text);
    ASSERT_TRUE(document.ok()) << document.error();
    EXPECT_EQ(to_compact_text(*document), model_object(c.model)) << members << " members";
    for (const auto& [key, value] : c.model) {
      const auto member = document->find(key);
      ASSERT_TRUE(member) << key;
      EXPECT_EQ(member->as_unsigned(), static_cast<std::uint64_t>(value)) << key;
    }
    EXPECT_EQ(document->find("d"), std::nullopt);
  }
}

TEST(JsonDocumentTest, ManySmallObjectsAcrossStorageBlocks) {
  // Tens of thousands of small objects side by side: some of their member
  // indexes begin in one block of storage and end in the next.
  std::mt19937 random(7);
  std::string text = "[";
  std::string expected = "[";
  for (int i = 0; i < 40000; ++i) {
    const ObjectCase c = random_object(random, 1 + static_cast<int>(random() % 40));
    if (i > 0) text += ",", expected += ",";
    text += c.text;
    expected += model_object(c.model);
  }
  text += "]";
  expected += "]";
  const auto document = read(text);
  ASSERT_TRUE(document.ok()) << document.error();
  EXPECT_EQ(to_compact_text(*document), expected);
}

TEST(JsonDocumentTest, KeysThatAgreeInTheirFirstBytes) {
  struct Case {
    std::string input;
    std::string compact;
  };
  const Case cases[] = {
      // A key that is another with zero bytes added comes after it.
      {R"({"ab\u0000":1,"ab":2})", R"({"ab":2,"ab\u0000":1})"},
      {R"({"abcdefgh\u0000":1,"abcdefgh":2})", R"({"abcdefgh":2,"abcdefgh\u0000":1})"},
      {R"({"\u0000":1,"":2,"\u0000\u0000":3})", R"({"":2,"\u0000":1,"\u0000\u0000":3})"},
      // Keys that differ only after their eighth byte.
      {R"({"abcdefghj":1,"abcdefghi":2,"abcdefgh":3})", R"({"abcdefgh":3,"abcdefghi":2,"abcdefghj":1})"},
      // Bytes of 0x80 and above order after ASCII, as bytes.
      {"{\"\xC3\xA9\":1,\"z\":2,\"\x7F\":3}", "{\"z\":2,\"\x7F\":3,\"\xC3\xA9\":1}"},
      // The same key escaped and raw is one key.
      {R"({"a":1,"\u0061":2})", R"({"a":2})"},
  };
  for (const Case& c : cases) {
    const auto document = read(c.input);
    ASSERT_TRUE(document.ok()) << c.input << ": " << document.error();
    EXPECT_EQ(to_compact_text(*document), c.compact) << c.input;
  }
}

// A JSON string whose text decodes to `text`: each character written as it is
// where it may be, or with a short escape or a \u escape, as the random choice
// falls.
std::string escape_randomly(std::string_view text, std::mt19937& random) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool must_escape = c < 0x20 || c == '"' || c == '\\';
    const unsigned choice = random() % 3;
    if (c >= 0x80 || (!must_escape && choice == 0)) {
      out += ch;
    } else if (choice == 1 && (c == '"' || c == '\\' || c == '/')) {
      out += '\\';
      out += ch;
    } else if (choice == 1 && c == '\n') {
      out += "\\n";
    } else {
      out += "\\u00";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
  return out + "\"";
}

// `length` bytes of text with quotes, backslashes, control characters and a
// two-byte character among letters.
std::string random_text(std::size_t length, std::mt19937& random) {
  static constexpr std::string_view POOL = "abn/ \"\\\x01\n";
  std::string text;
  while (text.size() < length) {
    if (length - text.size() >= 2 && random() % 8 == 0) {
      text += "\xC3\xA9";
    } else {
      text += POOL[random() % POOL.size()];
    }
  }
  return text;
}

TEST(JsonDocumentTest, StringsOfAnyLengthDecodeToTheirText) {
  std::mt19937 random(11);
  // Around the longest string whose length sits beside its text, and longer.
  for (const std::size_t length : {0, 1, 7, 8, 9, 254, 255, 256, 257, 1000, 100000}) {
    const std::string text = random_text(length, random);
    ASSERT_EQ(text.size(), length);
    const std::string input = escape_randomly(text, random);
    const auto document = read(input);
    ASSERT_TRUE(document.ok()) << document.error();
    EXPECT_EQ(document->as_string(), text) << length;
    // As a key, too, beside a short one, and as its own value.
    const auto object = read("{" + input + ":" + input + ",\"k\":0}");
    ASSERT_TRUE(object.ok()) << object.error();
    const auto member = object->find(text);
    ASSERT_TRUE(member) << length;
    EXPECT_EQ(member->as_string(), text);
    EXPECT_EQ(object->find("k")->as_unsigned(), 0u);
  }
}

TEST(JsonDocumentTest, IntegersAtTheEdgeOfTheCompactForm) {
  struct Case {
    const char* input;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"999999999", 999999999},
      {"1000000000", 1000000000},
      {"536870911", 536870911},
      {"536870912", 536870912},
      {"0", 0},
      {"4294967295", 4294967295},
      {"4294967296", 4294967296},
  };
  for (const Case& c : cases) {
    const auto document = read(std::string("[") + c.input + "]");
    ASSERT_TRUE(document.ok()) << document.error();
    EXPECT_EQ(to_compact_text(*document), std::string("[") + c.input + "]");
    const auto single = read(c.input);
    EXPECT_EQ(single->kind(), Kind::Unsigned) << c.input;
    EXPECT_EQ(single->as_unsigned(), c.value) << c.input;
    EXPECT_EQ(single->as_signed(), std::nullopt) << c.input;
    EXPECT_EQ(single->as_double(), std::nullopt) << c.input;
  }
  EXPECT_EQ(read("-536870912")->as_signed(), -536870912);
  EXPECT_EQ(read("-1")->as_unsigned(), std::nullopt);
  EXPECT_EQ(read("true")->as_bool(), true);
  EXPECT_EQ(read("false")->as_bool(), false);
  EXPECT_EQ(read("null")->as_bool(), std::nullopt);
}

TEST(JsonDocumentTest, ValuesOutliveAMoveOfTheirDocument) {
  auto read_result = read(R"({"result":"ok","list":[1,2,3]})");
  ASSERT_TRUE(read_result.ok());
  Document document = std::move(*read_result);
  const auto result = document.find("result");
  ASSERT_TRUE(result);
  Document moved = std::move(document);
  EXPECT_EQ(result->as_string(), "ok");
  document = std::move(moved);
  EXPECT_EQ(result->as_string(), "ok");
  // Values of different documents compare by content.
  const auto other = read(R"({"list":[1,2,3],"result":"ok"})");
  EXPECT_TRUE(*other == document);
  EXPECT_TRUE(*other->find("list") == *document.find("list"));
  EXPECT_FALSE(*other->find("list") == *document.find("result"));
}

TEST(JsonDocumentTest, RefusesTextLongerThanItCanHold) {
  // 2^29 bytes: one more than a document may hold. They are refused unread, so
  // they need not be written (nor do their pages need memory).
  constexpr std::size_t SIZE = std::size_t{1} << 29;
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(SIZE);
  const auto document = read(std::span<const std::uint8_t>(bytes.get(), SIZE));
  ASSERT_FALSE(document.ok());
  EXPECT_EQ(document.error(), "text longer than 536870911 bytes");
}

}  // namespace
}  // namespace lumisk::json
