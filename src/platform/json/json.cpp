// Reader and compact writer for JSON documents.
//
// Contents: the problem texts; the document's storage (its tape of words and
// its copy of the text); the reader; the values' questions; equality and the
// compact writer.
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
// Numbers: an integer without fraction or exponent is Unsigned when it is not
// negative and fits 64 bits, Signed when it is negative and fits, and Double
// otherwise. Any number with a fraction or an exponent is a Double, so that the
// writer's exponent forms read back as doubles. "-0" is the double -0.0: a
// signed zero integer would lose the sign that the text carries.
//
// How a document is held, in at most about 3.5 bytes per byte of text (a few
// hundred bytes more for a small one):
// - A copy of the text, with zero bytes after it so that no scan needs a
//   bounds check. Strings are decoded in place (a decoded string is never
//   longer than its escaped form), their length in the byte of the opening
//   quote; literals and numbers other than small integers stay as their text
//   and are converted when asked for.
// - A tape of 32-bit words, one per value and per key in the order of the
//   text: three bits of tag, 29 bits of payload. An array's word holds the
//   position just past its last element, and so does an object's when its
//   members already stand in key order with no key twice and are few. Any
//   other object's word holds the position of its member index, which follows
//   its members on the tape: the count, then the positions of the keys in
//   ascending byte order, a repeated key listed once, at its last place.
//   Every word describes at least one byte of text, so the tape never has
//   more words than the text has bytes.
// - The tape lives in chunks of equal size that never move: the first ones in
//   the same block as the text, the rest allocated as reading needs them, so
//   growing never copies and a position finds its word with a shift and a mask.
#include "platform/json/json.hpp"

#include "platform/ascii.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <system_error>

namespace lumisk::json {

// ---------------------------------------------------------------------------
// Problems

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
    case Problem::EOF_WHILE_PARSING_LIST: return "EOF while parsing a list";
    case Problem::EOF_WHILE_PARSING_OBJECT: return "EOF while parsing an object";
    case Problem::EOF_WHILE_PARSING_STRING: return "EOF while parsing a string";
    case Problem::EOF_WHILE_PARSING_VALUE: return "EOF while parsing a value";
    case Problem::EXPECTED_COLON: return "expected `:`";
    case Problem::EXPECTED_LIST_COMMA_OR_END: return "expected `,` or `]`";
    case Problem::EXPECTED_OBJECT_COMMA_OR_END: return "expected `,` or `}`";
    case Problem::EXPECTED_IDENT: return "expected ident";
    case Problem::EXPECTED_VALUE: return "expected value";
    case Problem::INVALID_ESCAPE: return "invalid escape";
    case Problem::INVALID_NUMBER: return "invalid number";
    case Problem::NUMBER_OUT_OF_RANGE: return "number out of range";
    case Problem::INVALID_UNICODE_CODE_POINT: return "invalid unicode code point";
    case Problem::CONTROL_CHARACTER_WHILE_PARSING_STRING:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Problem::KEY_MUST_BE_A_STRING: return "key must be a string";
    case Problem::LONE_LEADING_SURROGATE_IN_HEX_ESCAPE: return "lone leading surrogate in hex escape";
    case Problem::TRAILING_COMMA: return "trailing comma";
    case Problem::TRAILING_CHARACTERS: return "trailing characters";
    case Problem::UNEXPECTED_END_OF_HEX_ESCAPE: return "unexpected end of hex escape";
    case Problem::RECURSION_LIMIT_EXCEEDED: return "recursion limit exceeded";
  }
  return "invalid value";
}

// Arrays and objects may nest this deep; one more is a failure.
constexpr int MAX_DEPTH = 128;

// Objects with at most this many members sort their keys on the stack.
constexpr std::uint32_t SMALL_OBJECT = 32;

}  // namespace

// ---------------------------------------------------------------------------
// Storage

namespace detail {

enum Tag : std::uint32_t {
  SCALAR,          // payload the text offset of null, true, false or an integer that fits 64 bits
  SMALL_UNSIGNED,  // payload the value
  DOUBLE,          // payload the text offset of any other number
  STRING,          // payload the text offset of the length byte, the text follows it
  LONG_STRING,     // the same, but the length (256 or more) is the next word
  ARRAY,           // payload the position just past the last element
  OBJECT,          // members already in key order, no key twice; payload as for an array
  INDEXED_OBJECT,  // payload the position of the member index
};

constexpr unsigned TAG_BITS = 3;
constexpr std::uint32_t MAX_PAYLOAD = (std::uint32_t{1} << (32 - TAG_BITS)) - 1;
static_assert(MAX_TEXT_SIZE == MAX_PAYLOAD);
constexpr std::size_t MAX_SHORT_STRING = 255;

constexpr std::uint32_t make_word(Tag tag, std::uint32_t payload) {
  return payload << TAG_BITS | tag;
}
constexpr Tag tag_of(std::uint32_t word) {
  return static_cast<Tag>(word & ((1u << TAG_BITS) - 1));
}
constexpr std::uint32_t payload_of(std::uint32_t word) {
  return word >> TAG_BITS;
}

class Storage {
 public:
  static constexpr std::uint32_t MIN_CHUNK_WORDS = 16;
  // Zero bytes after the copied text: the first ends every scan, and the rest
  // let the string scan and the literal check read whole words past it.
  static constexpr std::size_t TEXT_PADDING = 16;

  // One block: this header, the table of chunks (enough for a tape with as
  // many words as the text has bytes), the first chunks of the tape (sized for
  // a typical document, about a word for every four bytes of text), then the
  // copy of the text.
  static Storage* create(std::span<const std::uint8_t> text) {
    const std::size_t size = text.size();
    // Each chunk costs a table entry and a heap block's own bytes, and the
    // last one stands partly empty; near the root of the text's size the two
    // costs together are least.
    const auto root = static_cast<std::uint32_t>(std::sqrt(3.0 * static_cast<double>(size)));
    const std::uint32_t chunk_words = std::bit_ceil(std::max(MIN_CHUNK_WORDS, root));
    const std::size_t chunk_count = size / chunk_words + 1;
    const std::size_t first_chunks = std::min(size / 4 / chunk_words + 1, chunk_count);
    const std::size_t table_bytes = chunk_count * sizeof(std::uint32_t*);
    const std::size_t tape_bytes = first_chunks * chunk_words * sizeof(std::uint32_t);
    std::byte* block = static_cast<std::byte*>(
        ::operator new(sizeof(Storage) + table_bytes + tape_bytes + size + TEXT_PADDING));
    auto* storage = new (block) Storage(chunk_words);
    storage->chunks_ = reinterpret_cast<std::uint32_t**>(block + sizeof(Storage));
    storage->chunk_count_ = chunk_count;
    storage->first_chunks_ = first_chunks;
    auto* tape = reinterpret_cast<std::uint32_t*>(block + sizeof(Storage) + table_bytes);
    for (std::size_t i = 0; i < chunk_count; ++i)
      storage->chunks_[i] = i < first_chunks ? tape + i * chunk_words : nullptr;
    storage->text_ = reinterpret_cast<char*>(tape) + tape_bytes;
    if (size > 0) std::memcpy(storage->text_, text.data(), size);
    std::memset(storage->text_ + size, 0, TEXT_PADDING);
    return storage;
  }

  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() {
    for (std::size_t i = first_chunks_; i < chunk_count_; ++i)
      delete[] chunks_[i];
  }

  std::uint32_t word(std::uint32_t at) const { return chunks_[at >> shift_][at & mask_]; }
  std::uint32_t& word(std::uint32_t at) { return chunks_[at >> shift_][at & mask_]; }
  const char* text() const { return text_; }
  char* text() { return text_; }
  std::uint32_t chunk_words() const { return mask_ + 1; }

  // The chunk that holds position `at`, allocated when it is not yet.
  std::uint32_t* chunk_for(std::uint32_t at) {
    const std::size_t index = at >> shift_;
    // The tape never has more words than the text has bytes (see the top of
    // this file), and the chunks hold that many.
    if (index >= chunk_count_) std::abort();
    if (chunks_[index] == nullptr) chunks_[index] = new std::uint32_t[chunk_words()];
    return chunks_[index];
  }

  // The position just past the value at `at`.
  std::uint32_t end_of(std::uint32_t at) const {
    const std::uint32_t w = word(at);
    switch (tag_of(w)) {
      case LONG_STRING: return at + 2;
      case ARRAY:
      case OBJECT: return payload_of(w);
      case INDEXED_OBJECT: return payload_of(w) + 1 + word(payload_of(w));
      default: return at + 1;
    }
  }

  // The text of the string at `at`.
  std::string_view string_at(std::uint32_t at) const {
    const std::uint32_t w = word(at);
    const char* length_byte = text_ + payload_of(w);
    const std::size_t length =
        tag_of(w) == LONG_STRING ? word(at + 1) : static_cast<unsigned char>(*length_byte);
    return {length_byte + 1, length};
  }

  // The position of the value of the key at `key`, and of the next key.
  std::uint32_t value_after_key(std::uint32_t key) const {
    return tag_of(word(key)) == LONG_STRING ? key + 2 : key + 1;
  }
  std::uint32_t next_key(std::uint32_t key) const { return end_of(value_after_key(key)); }

 private:
  explicit Storage(std::uint32_t chunk_words)
      : shift_(static_cast<unsigned>(std::countr_zero(chunk_words))), mask_(chunk_words - 1) {}

  unsigned shift_;
  std::uint32_t mask_;
  std::uint32_t** chunks_ = nullptr;  // in this block
  std::size_t chunk_count_ = 0;
  std::size_t first_chunks_ = 0;  // chunks inside this block; the others are owned
  char* text_ = nullptr;
};

void StorageDeleter::operator()(Storage* storage) const {
  storage->~Storage();
  ::operator delete(storage);
}

struct Access {
  static Value value(const Storage* storage, std::uint32_t at) { return Value(storage, at); }
  static const Storage& storage(Value value) { return *value.storage_; }
  static std::uint32_t at(Value value) { return value.at_; }
  static Document document(Storage* storage) {
    return Document(std::unique_ptr<Storage, StorageDeleter>(storage));
  }
};

}  // namespace detail

using detail::Access;
using detail::Storage;

// ---------------------------------------------------------------------------
// Reader

namespace {

using namespace detail;

constexpr bool is_white_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool is_digit(unsigned char c) {
  return ascii::is_digit(c);
}

// Whether each byte of a word is below 0x20, a quote, a backslash or 0x80 and
// above, as the high bit of that byte; the lowest marked byte is always right
// (bytes above it may be marked falsely, which no caller looks at).
static_assert(std::endian::native == std::endian::little, "the string scan reads words little-endian");
constexpr std::uint64_t ONES = 0x0101010101010101;
constexpr std::uint64_t HIGHS = 0x8080808080808080;
constexpr std::uint64_t special_bytes(std::uint64_t x) {
  const std::uint64_t control = (x - ONES * 0x20) & ~x;
  const std::uint64_t quote = ((x ^ (ONES * '"')) - ONES) & ~(x ^ (ONES * '"'));
  const std::uint64_t backslash = ((x ^ (ONES * '\\')) - ONES) & ~(x ^ (ONES * '\\'));
  return (control | quote | backslash | x) & HIGHS;
}

// The first eight bytes of a key as a number that orders as the bytes do, the
// bytes past its end as zero. A key's text lies in the copy of the text, whose
// padding makes the eight bytes readable.
std::uint64_t key_prefix(std::string_view key) {
  std::uint64_t x = 0;
  std::memcpy(&x, key.data(), sizeof x);
  x = __builtin_bswap64(x);
  if (key.size() < sizeof x) x = key.empty() ? 0 : x & ~(~std::uint64_t{0} >> (8 * key.size()));
  return x;
}

// Byte order of two keys, negative, zero or positive.
int compare_keys(std::string_view a, std::string_view b) {
  const std::uint64_t pa = key_prefix(a);
  const std::uint64_t pb = key_prefix(b);
  if (pa != pb) return pa < pb ? -1 : 1;
  // Equal in their first eight bytes, with zeros for the bytes that one lacks.
  if (a.size() <= 8 && b.size() <= 8) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  return a.compare(b);
}

// Writes a code point as UTF-8 at `out`; gives the byte after it.
char* put_utf8(char* out, std::uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// A position on the tape as a random-access iterator over its words, for
// sorting a member index that crosses from one chunk into the next.
class TapeIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::uint32_t;
  using difference_type = std::ptrdiff_t;
  using pointer = std::uint32_t*;
  using reference = std::uint32_t&;

  TapeIterator() = default;
  TapeIterator(Storage* storage, std::uint32_t at) : storage_(storage), at_(at) {}

  reference operator*() const { return storage_->word(at_); }
  reference operator[](difference_type n) const {
    return storage_->word(static_cast<std::uint32_t>(at_ + n));
  }
  TapeIterator& operator++() { return ++at_, *this; }
  TapeIterator& operator--() { return --at_, *this; }
  TapeIterator operator++(int) { return {storage_, at_++}; }
  TapeIterator operator--(int) { return {storage_, at_--}; }
  TapeIterator& operator+=(difference_type n) { return at_ = static_cast<std::uint32_t>(at_ + n), *this; }
  TapeIterator& operator-=(difference_type n) { return at_ = static_cast<std::uint32_t>(at_ - n), *this; }
  friend TapeIterator operator+(TapeIterator i, difference_type n) { return i += n; }
  [[maybe_unused]] friend TapeIterator operator+(difference_type n, TapeIterator i) { return i += n; }
  friend TapeIterator operator-(TapeIterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(TapeIterator a, TapeIterator b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(TapeIterator a, TapeIterator b) { return a.at_ == b.at_; }
  friend auto operator<=>(TapeIterator a, TapeIterator b) { return a.at_ <=> b.at_; }

 private:
  Storage* storage_ = nullptr;
  std::uint32_t at_ = 0;
};

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, Storage& storage)
      : original_(bytes),
        storage_(storage),
        base_(storage.text()),
        p_(storage.text()),
        end_(storage.text() + bytes.size()),
        cur_(storage.chunk_for(0)),
        chunk_end_(cur_ + storage.chunk_words()) {}

  // Reads the whole text; false with the failure kept when it holds no value.
  bool read_document() {
    if (!read_value(0)) return false;
    skip_white_space();
    if (p_ != end_) return fail_at(Problem::TRAILING_CHARACTERS, p_);
    return true;
  }

  std::string failure_text() const {
    const std::size_t size = original_.size();
    std::size_t line = 1;
    std::size_t column = 0;
    if (size > 0) {
      const std::size_t offset =
          problem_at_ == nullptr ? size - 1 : static_cast<std::size_t>(problem_at_ - base_);
      const std::uint8_t* data = original_.data();
      std::size_t line_start = 0;
      for (std::size_t i = 0; i < offset; ++i) {
        if (data[i] == '\n') {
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

 private:
  // --- failures

  bool fail_at(Problem p, const char* at) {
    problem_ = p;
    problem_at_ = at;
    return false;
  }
  bool fail_at_end(Problem p) { return fail_at(p, nullptr); }
  // At a byte that cannot stand here: the end of the text, or a wrong byte.
  bool fail_here(Problem at_end, Problem otherwise, const char* at) {
    return at == end_ ? fail_at_end(at_end) : fail_at(otherwise, at);
  }

  // --- the tape

  std::uint32_t position() const { return size_; }
  std::uint32_t offset_of(const char* at) const { return static_cast<std::uint32_t>(at - base_); }

  std::uint32_t* append(std::uint32_t word) {
    if (cur_ == chunk_end_) {
      cur_ = storage_.chunk_for(size_);
      chunk_end_ = cur_ + storage_.chunk_words();
    }
    *cur_ = word;
    ++size_;
    return cur_++;
  }

  // Drops the words from `size` (not 0) on.
  void truncate(std::uint32_t size) {
    size_ = size;
    std::uint32_t* chunk = storage_.chunk_for(size - 1);
    const std::uint32_t words = storage_.chunk_words();
    cur_ = chunk + ((size - 1) & (words - 1)) + 1;
    chunk_end_ = chunk + words;
  }

  // --- values

  void skip_white_space() {
    while (is_white_space(static_cast<unsigned char>(*p_)))
      ++p_;
  }

  bool read_value(int depth) {
    skip_white_space();
    switch (*p_) {
      case '"': return read_string();
      case '[': return read_array(depth);
      case '{': return read_object(depth);
      case 'n': return read_literal("null");
      case 't': return read_literal("true");
      case 'f': return read_literal("false");
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': return read_number();
      default: return fail_here(Problem::EOF_WHILE_PARSING_VALUE, Problem::EXPECTED_VALUE, p_);
    }
  }

  bool read_literal(std::string_view word) {
    // The padding after the text lets the first four letters be compared at once.
    std::uint32_t got = 0;
    std::uint32_t want = 0;
    std::memcpy(&got, p_, sizeof got);
    std::memcpy(&want, word.data(), sizeof want);
    if (got != want || (word.size() > sizeof want && p_[sizeof want] != word[sizeof want])) {
      for (std::size_t i = 1; i < word.size(); ++i) {
        if (p_[i] != word[i])
          return fail_here(Problem::EOF_WHILE_PARSING_VALUE, Problem::EXPECTED_IDENT, p_ + i);
      }
    }
    append(make_word(SCALAR, offset_of(p_)));
    p_ += word.size();
    return true;
  }

  bool read_array(int depth) {
    if (depth >= MAX_DEPTH) return fail_at(Problem::RECURSION_LIMIT_EXCEEDED, p_);
    ++p_;
    std::uint32_t* const head = append(0);
    skip_white_space();
    if (*p_ == ']') {
      ++p_;
      *head = make_word(ARRAY, position());
      return true;
    }
    if (p_ == end_) return fail_at_end(Problem::EOF_WHILE_PARSING_LIST);
    for (;;) {
      if (!read_value(depth + 1)) return false;
      skip_white_space();
      if (*p_ == ',') {
        ++p_;
        skip_white_space();
        if (*p_ == ']') return fail_at(Problem::TRAILING_COMMA, p_);
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        *head = make_word(ARRAY, position());
        return true;
      }
      return fail_here(Problem::EOF_WHILE_PARSING_LIST, Problem::EXPECTED_LIST_COMMA_OR_END, p_);
    }
  }

  bool read_object(int depth) {
    if (depth >= MAX_DEPTH) return fail_at(Problem::RECURSION_LIMIT_EXCEEDED, p_);
    ++p_;
    const std::uint32_t at = position();
    std::uint32_t* const head = append(0);
    skip_white_space();
    if (*p_ == '}') {
      ++p_;
      *head = make_word(OBJECT, position());
      return true;
    }
    if (p_ == end_) return fail_at_end(Problem::EOF_WHILE_PARSING_OBJECT);
    for (;;) {
      // Here white space is skipped and the end is not reached.
      if (*p_ != '"') return fail_at(Problem::KEY_MUST_BE_A_STRING, p_);
      if (!read_string()) return false;
      skip_white_space();
      if (*p_ != ':') return fail_here(Problem::EOF_WHILE_PARSING_OBJECT, Problem::EXPECTED_COLON, p_);
      ++p_;
      if (!read_value(depth + 1)) return false;
      skip_white_space();
      if (*p_ == ',') {
        ++p_;
        skip_white_space();
        if (p_ == end_) return fail_at_end(Problem::EOF_WHILE_PARSING_OBJECT);
        if (*p_ == '}') return fail_at(Problem::TRAILING_COMMA, p_);
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        *head = order_members(at);
        return true;
      }
      return fail_here(Problem::EOF_WHILE_PARSING_OBJECT, Problem::EXPECTED_OBJECT_COMMA_OR_END, p_);
    }
  }

  // The word of the object whose word is at `at` and whose members end the
  // tape. An object of a few members that already stand in key order, with no
  // key twice, needs nothing more; any other gets its member index.
  std::uint32_t order_members(std::uint32_t at) {
    const std::uint32_t end = position();
    std::array<std::uint32_t, SMALL_OBJECT> few;
    std::uint32_t count = 0;
    std::uint32_t key = at + 1;
    for (; key < end && count < SMALL_OBJECT; key = storage_.next_key(key))
      few[count++] = key;
    const std::uint32_t index = position();
    if (key == end) {
      bool in_order = true;
      const std::uint32_t kept = sort_few_keys(few, count, in_order);
      if (in_order) return make_word(OBJECT, end);
      append(kept);
      for (std::uint32_t i = 0; i < kept; ++i)
        append(few[i]);
      return make_word(INDEXED_OBJECT, index);
    }
    append(0);
    for (std::uint32_t i = 0; i < count; ++i)
      append(few[i]);
    for (; key < end; key = storage_.next_key(key))
      append(key);
    count = position() - index - 1;
    const std::uint32_t first = index + 1;
    const std::uint32_t last = index + count;  // the last key's word
    const std::uint32_t mask = storage_.chunk_words() - 1;
    // Sorted on the chunk's own words where the index lies in one chunk.
    const std::uint32_t kept = (first & ~mask) == (last & ~mask)
                                   ? sort_keys(&storage_.word(first), count)
                                   : sort_keys(TapeIterator(&storage_, first), count);
    storage_.word(index) = kept;
    truncate(first + kept);
    return make_word(INDEXED_OBJECT, index);
  }

  // Sorts the key positions from `keys` by key, a repeated key kept at its
  // last place only; gives how many are kept.
  template <class Iterator>
  std::uint32_t sort_keys(Iterator keys, std::uint32_t count) {
    const auto key = [this](std::uint32_t at) { return storage_.string_at(at); };
    bool sorted = true;
    bool repeated = false;
    for (std::uint32_t i = 1; i < count; ++i) {
      const int order = compare_keys(key(keys[i - 1]), key(keys[i]));
      if (order > 0) {
        sorted = false;
        break;
      }
      repeated = repeated || order == 0;
    }
    if (!sorted) {
      std::sort(keys, keys + count, [&](std::uint32_t a, std::uint32_t b) {
        const int order = compare_keys(key(a), key(b));
        return order < 0 || (order == 0 && a < b);
      });
      repeated = true;  // not known yet: look
    }
    if (!repeated) return count;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i + 1 < count && compare_keys(key(keys[i]), key(keys[i + 1])) == 0) continue;
      keys[kept++] = keys[i];
    }
    return kept;
  }

  // The same for a few keys: sorted by insertion, which keeps repeated keys in
  // their order, beside each key's first bytes. `in_order` tells whether they
  // were sorted already with no key twice.
  std::uint32_t sort_few_keys(std::array<std::uint32_t, SMALL_OBJECT>& keys, std::uint32_t count,
                              bool& in_order) {
    std::array<std::uint64_t, SMALL_OBJECT> prefixes;
    const auto before = [this](std::uint64_t prefix_a, std::uint32_t a, std::uint64_t prefix_b,
                               std::uint32_t b) {
      if (prefix_a != prefix_b) return prefix_a < prefix_b;
      return compare_keys(storage_.string_at(a), storage_.string_at(b)) < 0;
    };
    in_order = true;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t at = keys[i];
      const std::uint64_t prefix = key_prefix(storage_.string_at(at));
      std::uint32_t j = i;
      for (; j > 0 && before(prefix, at, prefixes[j - 1], keys[j - 1]); --j) {
        prefixes[j] = prefixes[j - 1];
        keys[j] = keys[j - 1];
      }
      prefixes[j] = prefix;
      keys[j] = at;
      in_order = in_order && j == i;
    }
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Not before the next one: the next is the same key.
      if (i + 1 < count && !before(prefixes[i], keys[i], prefixes[i + 1], keys[i + 1])) continue;
      prefixes[kept] = prefixes[i];
      keys[kept++] = keys[i];
    }
    in_order = in_order && kept == count;
    return kept;
  }

  // At the opening quote: decodes the string in place and appends its word.
  bool read_string() {
    char* const length_byte = p_;
    char* const start = p_ + 1;
    char* in = skip_plain(start);
    char* out = in;
    while (*in != '"') {
      const auto c = static_cast<unsigned char>(*in);
      if (c == '\\') {
        if (!decode_escape(in, out)) return false;
      } else if (c >= 0x80) {
        const utf8::Sequence seq = utf8::next_sequence(
            std::span(reinterpret_cast<const std::uint8_t*>(in), static_cast<std::size_t>(end_ - in)));
        if (seq.truncated) return fail_at_end(Problem::EOF_WHILE_PARSING_STRING);
        if (seq.length == 0) return fail_at(Problem::INVALID_UNICODE_CODE_POINT, in + seq.bad_at);
        for (std::size_t i = 0; i < seq.length; ++i)
          *out++ = *in++;
      } else {
        return fail_here(Problem::EOF_WHILE_PARSING_STRING, Problem::CONTROL_CHARACTER_WHILE_PARSING_STRING,
                         in);
      }
      char* const run = in;
      in = skip_plain(in);
      // Until the first escape the text stays where it is.
      if (out != run) std::memmove(out, run, static_cast<std::size_t>(in - run));
      out += in - run;
    }
    p_ = in + 1;
    const auto length = static_cast<std::uint32_t>(out - start);
    if (length <= MAX_SHORT_STRING) {
      *length_byte = static_cast<char>(length);
      append(make_word(STRING, offset_of(length_byte)));
    } else {
      append(make_word(LONG_STRING, offset_of(length_byte)));
      append(length);
    }
    return true;
  }

  // The first byte from `in` that is no plain string byte.
  static char* skip_plain(char* in) {
    for (;;) {
      std::uint64_t x;
      std::memcpy(&x, in, sizeof x);
      if (const std::uint64_t special = special_bytes(x)) return in + std::countr_zero(special) / 8;
      in += sizeof x;
    }
  }

  // At a backslash: writes the escaped character at `out`; both move on.
  bool decode_escape(char*& in, char*& out) {
    const char* const e = in + 1;
    switch (*e) {
      case '"':
      case '\\':
      case '/': *out++ = *e; break;
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      case 'u': return decode_unicode_escape(in, out);
      default: return fail_here(Problem::EOF_WHILE_PARSING_STRING, Problem::INVALID_ESCAPE, e);
    }
    in += 2;
    return true;
  }

  // Reads the four hex digits at `in` into `unit`.
  bool read_hex4(const char* in, std::uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = ascii::hex_value(static_cast<unsigned char>(in[i]));
      if (digit < 0) {
        // The closing quote cut the escape short; any other byte is no hex digit.
        return fail_here(Problem::EOF_WHILE_PARSING_STRING,
                         in[i] == '"' ? Problem::UNEXPECTED_END_OF_HEX_ESCAPE : Problem::INVALID_ESCAPE,
                         in + i);
      }
      unit = unit << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // At the backslash of "\u": one code point, from one escape or a surrogate pair.
  bool decode_unicode_escape(char*& in, char*& out) {
    char* at = in + 2;
    std::uint32_t unit = 0;
    if (!read_hex4(at, unit)) return false;
    at += 4;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_at(Problem::INVALID_UNICODE_CODE_POINT, at - 1);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A leading surrogate must be followed at once by an escaped trailing one.
      for (const char expected : {'\\', 'u'}) {
        if (*at != expected)
          return fail_here(Problem::EOF_WHILE_PARSING_STRING, Problem::LONE_LEADING_SURROGATE_IN_HEX_ESCAPE,
                           at);
        ++at;
      }
      std::uint32_t trailing = 0;
      if (!read_hex4(at, trailing)) return false;
      at += 4;
      if (trailing < 0xDC00 || trailing > 0xDFFF)
        return fail_at(Problem::LONE_LEADING_SURROGATE_IN_HEX_ESCAPE, at - 1);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (trailing - 0xDC00);
    }
    // Six bytes of escape (twelve for a pair) give at most three (four) bytes.
    out = put_utf8(out, unit);
    in = at;
    return true;
  }

  // At the first byte of a number. Small non-negative integers go on the tape
  // whole; any other number stays as text, checked here and converted when a
  // caller asks.
  bool read_number() {
    const char* const start = p_;
    char* at = p_;
    const bool negative = *at == '-';
    if (negative) ++at;
    const char* const digits = at;
    std::uint32_t small = 0;  // the value while it has at most SMALL_DIGITS digits
    constexpr std::size_t SMALL_DIGITS = 9;
    if (*at == '0') {
      ++at;
      if (is_digit(static_cast<unsigned char>(*at))) return fail_at(Problem::INVALID_NUMBER, at);
    } else if (is_digit(static_cast<unsigned char>(*at))) {
      for (; is_digit(static_cast<unsigned char>(*at)); ++at) {
        if (static_cast<std::size_t>(at - digits) < SMALL_DIGITS)
          small = small * 10 + static_cast<std::uint32_t>(*at - '0');
      }
    } else {
      return fail_here(Problem::EOF_WHILE_PARSING_VALUE, Problem::INVALID_NUMBER, at);
    }
    const auto integer_digits = static_cast<std::size_t>(at - digits);
    bool integral = true;
    long long exponent = 0;
    if (*at == '.') {
      integral = false;
      ++at;
      if (!is_digit(static_cast<unsigned char>(*at)))
        return fail_here(Problem::EOF_WHILE_PARSING_VALUE, Problem::INVALID_NUMBER, at);
      while (is_digit(static_cast<unsigned char>(*at)))
        ++at;
    }
    if (*at == 'e' || *at == 'E') {
      integral = false;
      ++at;
      const bool negative_exponent = *at == '-';
      if (*at == '+' || *at == '-') ++at;
      if (!is_digit(static_cast<unsigned char>(*at)))
        return fail_here(Problem::EOF_WHILE_PARSING_VALUE, Problem::INVALID_NUMBER, at);
      constexpr long long SATURATED = 1'000'000'000'000LL;
      while (is_digit(static_cast<unsigned char>(*at))) {
        if (exponent < SATURATED) exponent = exponent * 10 + (*at - '0');
        ++at;
      }
      if (negative_exponent) exponent = -exponent;
    }
    p_ = at;

    if (integral) {
      const std::string_view magnitude(digits, integer_digits);
      if (!negative && fits(magnitude, "18446744073709551615")) {
        if (integer_digits <= SMALL_DIGITS && small <= MAX_PAYLOAD) {
          append(make_word(SMALL_UNSIGNED, static_cast<std::uint32_t>(small)));
        } else {
          append(make_word(SCALAR, offset_of(start)));
        }
        return true;
      }
      if (negative && magnitude != "0" && fits(magnitude, "9223372036854775808")) {
        append(make_word(SCALAR, offset_of(start)));
        return true;
      }
    }
    // Below 10^300 a double cannot overflow, and one that rounds to zero is
    // zero; only numbers near or beyond the top of the range need converting.
    if (static_cast<long long>(integer_digits) + exponent > 300 && !double_in_range(start, at)) {
      return fail_at(Problem::NUMBER_OUT_OF_RANGE, at - 1);
    }
    append(make_word(DOUBLE, offset_of(start)));
    return true;
  }

  // Whether decimal digits without leading zeros stand for at most `limit`.
  static bool fits(std::string_view digits, std::string_view limit) {
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
  }

  static bool double_in_range(const char* first, const char* last);

  std::span<const std::uint8_t> original_;
  Storage& storage_;
  const char* const base_;
  char* p_;
  const char* const end_;
  std::uint32_t* cur_;
  std::uint32_t* chunk_end_;
  std::uint32_t size_ = 0;
  Problem problem_ = Problem::EOF_WHILE_PARSING_VALUE;
  const char* problem_at_ = nullptr;  // nullptr: at the end
};

// The end of the number text that starts at `first`.
const char* number_end(const char* first) {
  const char* at = first;
  while (is_digit(static_cast<unsigned char>(*at)) || *at == '-' || *at == '+' || *at == '.' || *at == 'e' ||
         *at == 'E')
    ++at;
  return at;
}

// Whether the number text from `first` to `last` lies below 1 in magnitude,
// which tells an out-of-range result that rounds to zero from one that
// overflows.
bool underflows(const char* first, const char* last) {
  const char* at = first;
  if (*at == '-') ++at;
  // The decimal exponent of the first significant digit, less the written exponent.
  long long position = 0;
  bool seen_significant = false;
  while (at < last && is_digit(static_cast<unsigned char>(*at))) {
    if (*at != '0') seen_significant = true;
    if (seen_significant) ++position;
    ++at;
  }
  if (at < last && *at == '.') {
    ++at;
    while (!seen_significant && at < last && *at == '0') {
      --position;
      ++at;
    }
    while (at < last && is_digit(static_cast<unsigned char>(*at)))
      ++at;
  }
  long long exponent = 0;
  if (at < last && (*at == 'e' || *at == 'E')) {
    ++at;
    const bool negative_exponent = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    constexpr long long SATURATED = 1'000'000'000'000LL;
    for (; at < last; ++at) {
      if (exponent < SATURATED) exponent = exponent * 10 + (*at - '0');
    }
    if (negative_exponent) exponent = -exponent;
  }
  return position + exponent <= 0;
}

// The double that a number text stands for, with a result too small for a
// double read as zero of its sign; false when it is too large.
bool to_double(const char* first, const char* last, double& value) {
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc{} && std::isfinite(value)) return true;
  if (ec == std::errc::result_out_of_range && underflows(first, last)) {
    value = *first == '-' ? -0.0 : 0.0;
    return true;
  }
  return false;
}

bool Reader::double_in_range(const char* first, const char* last) {
  double value = 0;
  return to_double(first, last, value);
}

// ---------------------------------------------------------------------------
// Questions of a value

double double_at(const Storage& s, std::uint32_t at) {
  const char* first = s.text() + payload_of(s.word(at));
  double value = 0;
  to_double(first, number_end(first), value);  // in range: the reader checked
  return value;
}

template <class Integer>
Integer integer_at(const Storage& s, std::uint32_t at) {
  const char* first = s.text() + payload_of(s.word(at));
  Integer value = 0;
  std::from_chars(first, number_end(first), value);  // fits: the reader checked
  return value;
}

Kind kind_at(const Storage& s, std::uint32_t at) {
  const std::uint32_t w = s.word(at);
  switch (tag_of(w)) {
    case SCALAR:
      switch (s.text()[payload_of(w)]) {
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '-': return Kind::Signed;
        default: return Kind::Unsigned;
      }
    case SMALL_UNSIGNED: return Kind::Unsigned;
    case DOUBLE: return Kind::Double;
    case STRING:
    case LONG_STRING: return Kind::String;
    case ARRAY: return Kind::Array;
    case OBJECT:
    case INDEXED_OBJECT: return Kind::Object;
  }
  return Kind::Null;
}

std::uint64_t unsigned_at(const Storage& s, std::uint32_t at) {
  const std::uint32_t w = s.word(at);
  return tag_of(w) == SMALL_UNSIGNED ? payload_of(w) : integer_at<std::uint64_t>(s, at);
}

bool bool_at(const Storage& s, std::uint32_t at) {
  return s.text()[payload_of(s.word(at))] == 't';
}

// The keys of an object in key order, one after the other.
class Members {
 public:
  Members(const Storage& s, std::uint32_t at) : s_(s) {
    const std::uint32_t w = s.word(at);
    indexed_ = tag_of(w) == INDEXED_OBJECT;
    if (indexed_) {
      index_ = payload_of(w);
      left_ = s.word(index_);
    } else {
      key_ = at + 1;
      end_ = payload_of(w);
    }
  }
  bool done() const { return indexed_ ? left_ == 0 : key_ == end_; }
  std::uint32_t key() const { return indexed_ ? s_.word(index_ + 1 + next_) : key_; }
  void next() {
    if (indexed_) {
      ++next_;
      --left_;
    } else {
      key_ = s_.next_key(key_);
    }
  }

 private:
  const Storage& s_;
  bool indexed_ = false;
  std::uint32_t index_ = 0, next_ = 0, left_ = 0;  // with a member index
  std::uint32_t key_ = 0, end_ = 0;                // members in order on the tape
};

}  // namespace

Kind Value::kind() const {
  return kind_at(*storage_, at_);
}

std::optional<bool> Value::as_bool() const {
  if (kind() != Kind::Bool) return std::nullopt;
  return bool_at(*storage_, at_);
}

std::optional<std::uint64_t> Value::as_unsigned() const {
  if (kind() != Kind::Unsigned) return std::nullopt;
  return unsigned_at(*storage_, at_);
}

std::optional<std::int64_t> Value::as_signed() const {
  if (kind() != Kind::Signed) return std::nullopt;
  return integer_at<std::int64_t>(*storage_, at_);
}

std::optional<double> Value::as_double() const {
  if (kind() != Kind::Double) return std::nullopt;
  return double_at(*storage_, at_);
}

std::optional<std::string_view> Value::as_string() const {
  if (kind() != Kind::String) return std::nullopt;
  return storage_->string_at(at_);
}

std::optional<Value> Value::find(std::string_view key) const {
  const std::uint32_t w = storage_->word(at_);
  if (tag_of(w) == OBJECT) {
    // A few members: in key order on the tape.
    for (std::uint32_t at = at_ + 1; at < payload_of(w); at = storage_->next_key(at)) {
      const int order = storage_->string_at(at).compare(key);
      if (order == 0) return Value(storage_, storage_->value_after_key(at));
      if (order > 0) break;
    }
    return std::nullopt;
  }
  if (tag_of(w) != INDEXED_OBJECT) return std::nullopt;
  const std::uint32_t index = payload_of(w);
  std::uint32_t low = 0;
  std::uint32_t high = storage_->word(index);
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::uint32_t at = storage_->word(index + 1 + mid);
    const int order = storage_->string_at(at).compare(key);
    if (order == 0) return Value(storage_, storage_->value_after_key(at));
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

Document::Document(std::unique_ptr<detail::Storage, detail::StorageDeleter> storage)
    : storage_(std::move(storage)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Value Document::root() const& {
  return Access::value(storage_.get(), 0);
}

Result<Document, std::string> read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > MAX_TEXT_SIZE) {
    return err("text longer than " + std::to_string(MAX_TEXT_SIZE) + " bytes");
  }
  std::unique_ptr<Storage, detail::StorageDeleter> storage(Storage::create(bytes));
  Reader reader(bytes, *storage);
  if (!reader.read_document()) return err(reader.failure_text());
  return Access::document(storage.release());
}

Result<Document, std::string> read(std::string_view text) {
  return read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// ---------------------------------------------------------------------------
// Equality and the compact writer

namespace {

bool equal_at(const Storage& a, std::uint32_t x, const Storage& b, std::uint32_t y) {
  const Kind kind = kind_at(a, x);
  if (kind != kind_at(b, y)) return false;
  switch (kind) {
    case Kind::Null: return true;
    case Kind::Bool: return bool_at(a, x) == bool_at(b, y);
    case Kind::Unsigned: return unsigned_at(a, x) == unsigned_at(b, y);
    case Kind::Signed: return integer_at<std::int64_t>(a, x) == integer_at<std::int64_t>(b, y);
    case Kind::Double: return double_at(a, x) == double_at(b, y);
    case Kind::String: return a.string_at(x) == b.string_at(y);
    case Kind::Array: {
      const std::uint32_t a_end = payload_of(a.word(x));
      const std::uint32_t b_end = payload_of(b.word(y));
      std::uint32_t i = x + 1;
      std::uint32_t j = y + 1;
      for (; i < a_end && j < b_end; i = a.end_of(i), j = b.end_of(j)) {
        if (!equal_at(a, i, b, j)) return false;
      }
      return i == a_end && j == b_end;
    }
    case Kind::Object: {
      Members i(a, x);
      Members j(b, y);
      for (; !i.done() && !j.done(); i.next(), j.next()) {
        if (a.string_at(i.key()) != b.string_at(j.key())) return false;
        if (!equal_at(a, a.value_after_key(i.key()), b, b.value_after_key(j.key()))) return false;
      }
      return i.done() && j.done();
    }
  }
  return false;
}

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
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void write_double(std::string& out, double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  out += text;
  // Keeps a whole-valued double a double when the text is read again.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_value(std::string& out, const Storage& s, std::uint32_t at) {
  const std::uint32_t w = s.word(at);
  switch (tag_of(w)) {
    case SCALAR: {
      const char* first = s.text() + payload_of(w);
      switch (*first) {
        case 'n': out += "null"; return;
        case 't': out += "true"; return;
        case 'f': out += "false"; return;
        default:
          // An integer's text is already its decimal form: no plus, no leading zero.
          out.append(first, number_end(first));
          return;
      }
    }
    case SMALL_UNSIGNED: {
      std::array<char, 16> buffer{};
      const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), payload_of(w));
      out.append(buffer.data(), result.ptr);
      return;
    }
    case DOUBLE: write_double(out, double_at(s, at)); return;
    case STRING:
    case LONG_STRING: write_string(out, s.string_at(at)); return;
    case ARRAY: {
      out.push_back('[');
      const std::uint32_t end = payload_of(w);
      for (std::uint32_t i = at + 1; i < end; i = s.end_of(i)) {
        if (i != at + 1) out.push_back(',');
        write_value(out, s, i);
      }
      out.push_back(']');
      return;
    }
    case OBJECT:
    case INDEXED_OBJECT: {
      out.push_back('{');
      bool first = true;
      for (Members m(s, at); !m.done(); m.next(), first = false) {
        if (!first) out.push_back(',');
        write_string(out, s.string_at(m.key()));
        out.push_back(':');
        write_value(out, s, s.value_after_key(m.key()));
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

bool operator==(Value a, Value b) {
  return equal_at(*a.storage_, a.at_, *b.storage_, b.at_);
}

std::string to_compact_text(Value value) {
  std::string out;
  write_value(out, Access::storage(value), Access::at(value));
  return out;
}

std::string to_compact_text(const Document& document) {
  return to_compact_text(document.root());
}

}  // namespace lumisk::json
