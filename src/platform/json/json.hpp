// JSON values: reading one value from bytes, member lookup, compact text.
#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace lumisk::json {

struct Value;
using Array = std::vector<Value>;
// Members in ascending byte order of their keys; a repeated key keeps its last value.
using Object = std::map<std::string, Value, std::less<>>;

struct Value {
  // Non-negative integers that fit are unsigned, negative ones signed; any
  // other number is a double (so is "-0", as -0.0, and anything written with a
  // fraction or an exponent).
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data;

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
  bool is_string() const { return std::holds_alternative<std::string>(data); }
  bool is_object() const { return std::holds_alternative<Object>(data); }
  // The string's text, or nullptr when this is no string.
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const Object* as_object() const { return std::get_if<Object>(&data); }
  // The member `key` of an object, or nullptr (also when this is no object).
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;
};

// Exactly one value with optional white space around it, nested at most 128
// deep, or the failure text: the problem, " at line ", the line, " column ",
// the column (1-based bytes; a failure at the end of the input sits on its last
// byte, so an empty input gives line 1 column 0).
Result<Value, std::string> read(std::span<const std::uint8_t> bytes);
Result<Value, std::string> read(std::string_view text);

// No white space, members in key order, only the necessary escapes; doubles in
// their shortest form that reads back as a double (1.0, 1e+300). Never fails: a
// non-finite double, which no read gives, is written as null.
std::string to_compact_text(const Value& value);

}  // namespace lumisk::json
