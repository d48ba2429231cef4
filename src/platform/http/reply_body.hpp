// Reading a reply's body: its framing (a length, chunks, or the end of the
// connection), gzip decoding, and a cap on the decoded size. The bytes go
// straight into the body's own buffer, which is never zeroed, is sized from
// what the head announces and otherwise grows in place (realloc, which moves
// pages rather than bytes for large blocks), so that a large body costs about
// one pass of writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/http/reply_head.hpp"
#include "platform/result.hpp"

namespace lumisk::http {

// The decoded bytes of a body.
class BodyBytes {
 public:
  BodyBytes() = default;
  // Room for `capacity` bytes; none of them is body yet.
  explicit BodyBytes(std::size_t capacity);
  BodyBytes(BodyBytes&&) noexcept = default;
  BodyBytes& operator=(BodyBytes&&) noexcept = default;

  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }
  operator std::span<const std::uint8_t>() const {
    return {data(), size_};
  }  // NOLINT: a view, like a vector's

  // The room after the body, for a reader to write into.
  std::span<std::uint8_t> spare() { return {bytes_.get() + size_, capacity_ - size_}; }
  // The first `n` bytes of spare() now belong to the body.
  void commit(std::size_t n) { size_ += n; }
  // Room for at least `capacity` bytes in all, the body's bytes moved along.
  void reserve(std::size_t capacity);
  std::size_t capacity() const { return capacity_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, Free> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Why the body could not be read.
struct BodyError {
  std::string text;
  bool timed_out = false;  // a time limit ran out (the text is then the time-out's own)
};

// The body that follows `head` on `reader`, decoded from gzip when the head
// says so, or why not: a read failure or time-out, a body cut off before its
// length or its last chunk, malformed chunks or gzip data, or more than
// `limit` decoded bytes. Replies of status 204 and 304 have no body.
Result<BodyBytes, BodyError> read_reply_body(BufferedReader& reader, const ReplyHead& head,
                                             std::size_t limit);

// The same over bytes in memory, read `step` bytes at a time.
Result<BodyBytes, BodyError> read_reply_body(std::span<const std::uint8_t> bytes, const ReplyHead& head,
                                             std::size_t limit, std::size_t step = 65536);

}  // namespace lumisk::http
