// Reader and compact writer for JSON values.
//
// Where a failure is placed (the one rule for every problem):
// - Lines count from 1; a line feed is the last byte of the line it ends.
// - The column is the 1-based byte position, within its line, of the byte at
//   which the problem was found: the first byte that cannot belong where it
//   stands (for a number out of range, the number's last byte; for a bad
//   \u escape, the byte that shows it is bad).
// - A problem found at the end of the input takes the position of the last
//   byte of the input, since every byte was read by then; an empty input thus
//   gives line 1 column 0.
//
// Numbers: an integer without fraction or exponent is a std::uint64_t when it
// is not negative and fits, a std::int64_t when it is negative and fits, and a
// double otherwise. Any number with a fraction or an exponent is a double, so
// that the writer's exponent forms read back as doubles. "-0" is the double
// -0.0: a signed zero integer would lose the sign that the text carries.
#include "platform/json/json.hpp"

#include "platform/ascii.hpp"
#include "platform/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace lumisk::json {

namespace {

// Every problem this reader can report, in one table with its text. Three
// texts of the family arise only when decoding into typed keys or fields, never
// in a reader of plain values, and so have no entry: "expected `\"`",
// "invalid value: expected key to be a number in quotes" and
// "float key must be finite (got NaN or +/-inf)".
enum class Problem {
  EOF_WHILE_PARSING_LIST,
  EOF_WHILE_PARSING_OBJECT,
  EOF_WHILE_PARSING_STRING,
  EOF_WHILE_PARSING_VALUE,
  EXPECTED_COLON,
  EXPECTED_LIST_COMMA_OR_END,
  EXPECTED_OBJECT_COMMA_OR_END,
  EXPECTED_IDENT,
  EXPECTED_VALUE,
  INVALID_ESCAPE,
  INVALID_NUMBER,
  NUMBER_OUT_OF_RANGE,
  INVALID_UNICODE_CODE_POINT,
  CONTROL_CHARACTER_WHILE_PARSING_STRING,
  KEY_MUST_BE_A_STRING,
  LONE_LEADING_SURROGATE_IN_HEX_ESCAPE,
  TRAILING_COMMA,
  TRAILING_CHARACTERS,
  UNEXPECTED_END_OF_HEX_ESCAPE,
  RECURSION_LIMIT_EXCEEDED,
};

constexpr std::string_view problem_text(Problem p) {
  switch (p) {
    case Problem::EOF_WHILE_PARSING_LIST:
      return "EOF while parsing a list";
    case Problem::EOF_WHILE_PARSING_OBJECT:
      return "EOF while parsing an object";
    case Problem::EOF_WHILE_PARSING_STRING:
      return "EOF while parsing a string";
    case Problem::EOF_WHILE_PARSING_VALUE:
      return "EOF while parsing a value";
    case Problem::EXPECTED_COLON:
      return "expected `:`";
    case Problem::EXPECTED_LIST_COMMA_OR_END:
      return "expected `,` or `]`";
    case Problem::EXPECTED_OBJECT_COMMA_OR_END:
      return "expected `,` or `}`";
    case Problem::EXPECTED_IDENT:
      return "expected ident";
    case Problem::EXPECTED_VALUE:
      return "expected value";
    case Problem::INVALID_ESCAPE:
      return "invalid escape";
    case Problem::INVALID_NUMBER:
      return "invalid number";
    case Problem::NUMBER_OUT_OF_RANGE:
      return "number out of range";
    case Problem::INVALID_UNICODE_CODE_POINT:
      return "invalid unicode code point";
    case Problem::CONTROL_CHARACTER_WHILE_PARSING_STRING:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Problem::KEY_MUST_BE_A_STRING:
      return "key must be a string";
    case Problem::LONE_LEADING_SURROGATE_IN_HEX_ESCAPE:
      return "lone leading surrogate in hex escape";
    case Problem::TRAILING_COMMA:
      return "trailing comma";
    case Problem::TRAILING_CHARACTERS:
      return "trailing characters";
    case Problem::UNEXPECTED_END_OF_HEX_ESCAPE:
      return "unexpected end of hex escape";
    case Problem::RECURSION_LIMIT_EXCEEDED:
      return "recursion limit exceeded";
  }
  return "invalid value";
}

// Arrays and objects may nest this deep; one more is a failure.
constexpr int MAX_DEPTH = 128;

constexpr bool is_white_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
using ascii::is_digit;
constexpr auto hex_digit = ascii::hex_value;

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

  Result<Value, std::string> read_document() {
    // Built in place: moving a Value out of a local trips a false
    // "may be used uninitialized" warning in GCC 12.
    Result<Value, std::string> result{Value{}};
    if (!read_value(result.value(), 0)) return err(failure_text());
    skip_white_space();
    if (pos_ < size_) {
      fail_at(Problem::TRAILING_CHARACTERS, pos_);
      return err(failure_text());
    }
    return result;
  }

 private:
  static constexpr std::size_t AT_END = std::numeric_limits<std::size_t>::max();

  bool fail_at(Problem p, std::size_t offset) {
    problem_ = p;
    problem_offset_ = offset;
    return false;
  }
  bool fail_at_end(Problem p) { return fail_at(p, AT_END); }

  std::string failure_text() const {
    std::size_t line = 1;
    std::size_t column = 0;
    if (size_ > 0) {
      const std::size_t offset = problem_offset_ == AT_END ? size_ - 1 : problem_offset_;
      std::size_t line_start = 0;
      for (std::size_t i = 0; i < offset; ++i) {
        if (data_[i] == '\n') {
          ++line;
          line_start = i + 1;
        }
      }
      column = offset - line_start + 1;
    }
    std::string text(problem_text(problem_));
    text += " at line ";
    text += std::to_string(line);
    text += " column ";
    text += std::to_string(column);
    return text;
  }

  bool at_end() const { return pos_ >= size_; }
  std::uint8_t peek() const { return data_[pos_]; }

  void skip_white_space() {
    while (pos_ < size_ && is_white_space(data_[pos_]))
      ++pos_;
  }

  bool read_value(Value& out, int depth) {
    skip_white_space();
    if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_VALUE);
    switch (peek()) {
      case 'n':
        out.data = nullptr;
        return read_literal("null");
      case 't':
        out.data = true;
        return read_literal("true");
      case 'f':
        out.data = false;
        return read_literal("false");
      case '"': {
        ++pos_;
        std::string text;
        if (!read_string_body(text)) return false;
        out.data = std::move(text);
        return true;
      }
      case '[':
        return read_array(out, depth);
      case '{':
        return read_object(out, depth);
      default:
        if (peek() == '-' || is_digit(peek())) return read_number(out);
        return fail_at(Problem::EXPECTED_VALUE, pos_);
    }
  }

  bool read_literal(std::string_view word) {
    ++pos_;  // the first letter chose the literal
    for (std::size_t i = 1; i < word.size(); ++i, ++pos_) {
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_VALUE);
      if (peek() != static_cast<std::uint8_t>(word[i])) return fail_at(Problem::EXPECTED_IDENT, pos_);
    }
    return true;
  }

  bool read_array(Value& out, int depth) {
    if (depth >= MAX_DEPTH) return fail_at(Problem::RECURSION_LIMIT_EXCEEDED, pos_);
    ++pos_;
    Array items;
    skip_white_space();
    if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_LIST);
    if (peek() == ']') {
      ++pos_;
      out.data = std::move(items);
      return true;
    }
    for (;;) {
      if (!read_value(items.emplace_back(), depth + 1)) return false;
      skip_white_space();
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_LIST);
      if (peek() == ']') {
        ++pos_;
        out.data = std::move(items);
        return true;
      }
      if (peek() != ',') return fail_at(Problem::EXPECTED_LIST_COMMA_OR_END, pos_);
      ++pos_;
      skip_white_space();
      if (!at_end() && peek() == ']') return fail_at(Problem::TRAILING_COMMA, pos_);
    }
  }

  bool read_object(Value& out, int depth) {
    if (depth >= MAX_DEPTH) return fail_at(Problem::RECURSION_LIMIT_EXCEEDED, pos_);
    ++pos_;
    Object members;
    skip_white_space();
    if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_OBJECT);
    if (peek() == '}') {
      ++pos_;
      out.data = std::move(members);
      return true;
    }
    std::string key;
    for (;;) {
      // Here white space is skipped and at least one byte is left.
      if (peek() != '"') return fail_at(Problem::KEY_MUST_BE_A_STRING, pos_);
      ++pos_;
      key.clear();
      if (!read_string_body(key)) return false;
      skip_white_space();
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_OBJECT);
      if (peek() != ':') return fail_at(Problem::EXPECTED_COLON, pos_);
      ++pos_;
      Value member;
      if (!read_value(member, depth + 1)) return false;
      members.insert_or_assign(std::move(key), std::move(member));
      skip_white_space();
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_OBJECT);
      if (peek() == '}') {
        ++pos_;
        out.data = std::move(members);
        return true;
      }
      if (peek() != ',') return fail_at(Problem::EXPECTED_OBJECT_COMMA_OR_END, pos_);
      ++pos_;
      skip_white_space();
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_OBJECT);
      if (peek() == '}') return fail_at(Problem::TRAILING_COMMA, pos_);
    }
  }

  // Reads the four hex digits after "\u" into `unit`.
  bool read_hex4(std::uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_STRING);
      const int digit = hex_digit(peek());
      if (digit < 0) {
        // The closing quote cut the escape short; any other byte is no hex digit.
        return fail_at(peek() == '"' ? Problem::UNEXPECTED_END_OF_HEX_ESCAPE : Problem::INVALID_ESCAPE, pos_);
      }
      unit = unit << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // At the byte after "\u": one code point, from one escape or a surrogate pair.
  bool read_unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_at(Problem::INVALID_UNICODE_CODE_POINT, pos_ - 1);
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(out, unit);
      return true;
    }
    // A leading surrogate must be followed at once by an escaped trailing one.
    for (const std::uint8_t expected : {std::uint8_t{'\\'}, std::uint8_t{'u'}}) {
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_STRING);
      if (peek() != expected) return fail_at(Problem::LONE_LEADING_SURROGATE_IN_HEX_ESCAPE, pos_);
      ++pos_;
    }
    std::uint32_t trailing = 0;
    if (!read_hex4(trailing)) return false;
    if (trailing < 0xDC00 || trailing > 0xDFFF) {
      return fail_at(Problem::LONE_LEADING_SURROGATE_IN_HEX_ESCAPE, pos_ - 1);
    }
    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (trailing - 0xDC00));
    return true;
  }

  // At a byte of 0x80 or more: copies one well-formed UTF-8 sequence (no
  // overlong form, no surrogate, nothing above U+10FFFF).
  bool read_utf8_sequence(std::string& out) {
    const std::size_t start = pos_;
    const utf8::Sequence seq = utf8::next_sequence(std::span(data_ + start, size_ - start));
    if (seq.truncated) return fail_at_end(Problem::EOF_WHILE_PARSING_STRING);
    if (seq.length == 0) return fail_at(Problem::INVALID_UNICODE_CODE_POINT, start + seq.bad_at);
    pos_ += seq.length;
    out.append(reinterpret_cast<const char*>(data_ + start), seq.length);
    return true;
  }

  // After the opening quote: the decoded text up to and past the closing quote.
  bool read_string_body(std::string& out) {
    for (;;) {
      const std::size_t run = pos_;
      while (pos_ < size_) {
        const std::uint8_t c = data_[pos_];
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++pos_;
      }
      out.append(reinterpret_cast<const char*>(data_ + run), pos_ - run);
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_STRING);
      const std::uint8_t c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail_at(Problem::CONTROL_CHARACTER_WHILE_PARSING_STRING, pos_);
      if (c >= 0x80) {
        if (!read_utf8_sequence(out)) return false;
        continue;
      }
      // A backslash.
      ++pos_;
      if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_STRING);
      const std::uint8_t e = peek();
      ++pos_;
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          if (!read_unicode_escape(out)) return false;
          break;
        default:
          return fail_at(Problem::INVALID_ESCAPE, pos_ - 1);
      }
    }
  }

  // Reads a run of digits; at least one must stand here.
  bool read_digits() {
    if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_VALUE);
    if (!is_digit(peek())) return fail_at(Problem::INVALID_NUMBER, pos_);
    while (pos_ < size_ && is_digit(data_[pos_]))
      ++pos_;
    return true;
  }

  bool read_number(Value& out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) return fail_at_end(Problem::EOF_WHILE_PARSING_VALUE);
    const std::size_t int_start = pos_;
    if (peek() == '0') {
      ++pos_;
      if (pos_ < size_ && is_digit(peek())) return fail_at(Problem::INVALID_NUMBER, pos_);
    } else if (!read_digits()) {
      return false;
    }
    const std::size_t int_end = pos_;
    bool integral = true;
    if (pos_ < size_ && peek() == '.') {
      integral = false;
      ++pos_;
      if (!read_digits()) return false;
    }
    if (pos_ < size_ && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < size_ && (peek() == '+' || peek() == '-')) ++pos_;
      if (!read_digits()) return false;
    }
    if (integral && store_integer(out, negative, int_start, int_end)) return true;
    return store_double(out, start);
  }

  // Stores the digits as an integer when they fit its type; false when not.
  bool store_integer(Value& out, bool negative, std::size_t begin, std::size_t end) {
    std::uint64_t magnitude = 0;
    const auto* first = reinterpret_cast<const char*>(data_ + begin);
    const auto* last = reinterpret_cast<const char*>(data_ + end);
    const auto [ptr, ec] = std::from_chars(first, last, magnitude);
    if (ec != std::errc{} || ptr != last) return false;
    if (!negative) {
      out.data = magnitude;
      return true;
    }
    constexpr std::uint64_t MIN_MAGNITUDE = std::uint64_t{1} << 63;
    if (magnitude == 0 || magnitude > MIN_MAGNITUDE) return false;  // -0 and too small stay doubles
    out.data = magnitude == MIN_MAGNITUDE ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
    return true;
  }

  bool store_double(Value& out, std::size_t start) {
    const auto* first = reinterpret_cast<const char*>(data_ + start);
    const auto* last = reinterpret_cast<const char*>(data_ + pos_);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc{} && ptr == last && std::isfinite(value)) {
      out.data = value;
      return true;
    }
    if (ec == std::errc::result_out_of_range && ptr == last && underflows(start)) {
      out.data = *first == '-' ? -0.0 : 0.0;
      return true;
    }
    return fail_at(Problem::NUMBER_OUT_OF_RANGE, pos_ - 1);
  }

  // Whether the number from `start` to pos_ lies below 1 in magnitude, which
  // tells an out-of-range result that rounds to zero from one that overflows.
  bool underflows(std::size_t start) const {
    std::size_t i = start;
    if (data_[i] == '-') ++i;
    // The decimal exponent of the first significant digit, less the written exponent.
    long long position = 0;
    bool seen_significant = false;
    while (i < pos_ && is_digit(data_[i])) {
      if (data_[i] != '0') seen_significant = true;
      if (seen_significant) ++position;
      ++i;
    }
    if (i < pos_ && data_[i] == '.') {
      ++i;
      while (!seen_significant && i < pos_ && data_[i] == '0') {
        --position;
        ++i;
      }
      while (i < pos_ && is_digit(data_[i]))
        ++i;
    }
    long long exponent = 0;
    if (i < pos_ && (data_[i] == 'e' || data_[i] == 'E')) {
      ++i;
      const bool negative_exponent = data_[i] == '-';
      if (data_[i] == '+' || data_[i] == '-') ++i;
      constexpr long long SATURATED = 1'000'000'000'000LL;
      for (; i < pos_; ++i) {
        if (exponent < SATURATED) exponent = exponent * 10 + (data_[i] - '0');
      }
      if (negative_exponent) exponent = -exponent;
    }
    return position + exponent <= 0;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  Problem problem_ = Problem::EOF_WHILE_PARSING_VALUE;
  std::size_t problem_offset_ = AT_END;
};

void write_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

template <class Integer>
void write_integer(std::string& out, Integer value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void write_double(std::string& out, double value) {
  // Not finite values have no JSON form; the reader never makes them.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  out += text;
  // Keeps a whole-valued double a double when the text is read again.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_value(std::string& out, const Value& value) {
  struct Writer {
    std::string& out;
    void operator()(std::nullptr_t) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(std::uint64_t n) const { write_integer(out, n); }
    void operator()(std::int64_t n) const { write_integer(out, n); }
    void operator()(double d) const { write_double(out, d); }
    void operator()(const std::string& s) const { write_string(out, s); }
    void operator()(const Array& items) const {
      out.push_back('[');
      bool first = true;
      for (const Value& item : items) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, item);
      }
      out.push_back(']');
    }
    void operator()(const Object& members) const {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, key);
        out.push_back(':');
        write_value(out, member);
      }
      out.push_back('}');
    }
  };
  std::visit(Writer{out}, value.data);
}

}  // namespace

const Value* Value::find(std::string_view key) const {
  const Object* members = as_object();
  if (members == nullptr) return nullptr;
  const auto it = members->find(key);
  return it == members->end() ? nullptr : &it->second;
}

Result<Value, std::string> read(std::span<const std::uint8_t> bytes) {
  return Reader(bytes).read_document();
}

Result<Value, std::string> read(std::string_view text) {
  return read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string to_compact_text(const Value& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace lumisk::json
