// JSON documents: reading one value from bytes, member lookup, compact text.
//
// A Document owns everything that reading made; a Value is a small handle to
// one value inside a Document, valid while that Document lives (moving the
// Document keeps it valid; destroying it ends every Value that it gave out).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

// Lets clang warn where a Value is taken from a Document that dies first.
#if defined(__clang__)
#define LUMISK_LIFETIME_BOUND [[clang::lifetimebound]]
#else
#define LUMISK_LIFETIME_BOUND
#endif

namespace lumisk::json {

// Non-negative integers that fit are Unsigned, negative ones Signed; any other
// number is a Double (so is "-0", as -0.0, and anything written with a
// fraction or an exponent).
enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Double, String, Array, Object };

namespace detail {
class Storage;
struct StorageDeleter {
  void operator()(Storage* storage) const;
};
struct Access;
}  // namespace detail

class Value {
 public:
  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_object() const { return kind() == Kind::Object; }

  // Each gives the value when it is of that kind, and nothing otherwise.
  std::optional<bool> as_bool() const;
  std::optional<std::uint64_t> as_unsigned() const;
  std::optional<std::int64_t> as_signed() const;
  std::optional<double> as_double() const;
  // The string's text (a view into the document).
  std::optional<std::string_view> as_string() const;

  // The member `key` of an object; nothing when there is none or this is no
  // object. Members are held in ascending byte order of their keys, and a
  // repeated key kept its last value.
  std::optional<Value> find(std::string_view key) const;

  // The same kind and the same content; members compare in key order.
  friend bool operator==(Value a, Value b);

 private:
  friend struct detail::Access;
  Value(const detail::Storage* storage, std::uint32_t at) : storage_(storage), at_(at) {}

  const detail::Storage* storage_;
  std::uint32_t at_;
};

class Document {
 public:
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // The value that the text held.
  Value root() const& LUMISK_LIFETIME_BOUND;
  Value root() const&& = delete;

  // The root's own questions, asked of the document.
  Kind kind() const { return root().kind(); }
  bool is_null() const { return root().is_null(); }
  bool is_string() const { return root().is_string(); }
  bool is_object() const { return root().is_object(); }
  std::optional<bool> as_bool() const { return root().as_bool(); }
  std::optional<std::uint64_t> as_unsigned() const { return root().as_unsigned(); }
  std::optional<std::int64_t> as_signed() const { return root().as_signed(); }
  std::optional<double> as_double() const { return root().as_double(); }
  std::optional<std::string_view> as_string() const LUMISK_LIFETIME_BOUND { return root().as_string(); }
  std::optional<Value> find(std::string_view key) const LUMISK_LIFETIME_BOUND { return root().find(key); }

  friend bool operator==(const Document& a, const Document& b) { return a.root() == b.root(); }

 private:
  friend struct detail::Access;
  explicit Document(std::unique_ptr<detail::Storage, detail::StorageDeleter> storage);

  std::unique_ptr<detail::Storage, detail::StorageDeleter> storage_;
};

// The most bytes of text that one document may hold.
inline constexpr std::size_t MAX_TEXT_SIZE = (std::size_t{1} << 29) - 1;

// Exactly one value with optional white space around it, nested at most 128
// deep, or the failure text: the problem, " at line ", the line, " column ",
// the column (1-based bytes; a failure at the end of the input sits on its last
// byte, so an empty input gives line 1 column 0). A text longer than
// MAX_TEXT_SIZE is refused whole.
Result<Document, std::string> read(std::span<const std::uint8_t> bytes);
Result<Document, std::string> read(std::string_view text);

// No white space, members in key order, only the necessary escapes; doubles in
// their shortest form that reads back as a double (1.0, 1e+300).
std::string to_compact_text(Value value);
std::string to_compact_text(const Document& document);

}  // namespace lumisk::json
