// Reading an HTTP/1.1 reply head (status line and header lines) from a byte
// stream, one line at a time, keeping only the headers the client acts on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace lumisk::http {

// The longest status or header line accepted, without its line ending.
inline constexpr std::size_t MAX_HEADER_LINE = 102400;

inline constexpr std::string_view TIMED_OUT_READING = "timed out reading response";

// A read that failed: the system's error text, or TIMED_OUT_READING when the
// deadline had already passed. `timed_out` marks both kinds of time-out.
struct ReadError {
  std::string text;
  bool timed_out = false;
};

// A stream of bytes: the connection, or memory in tests and fuzzers.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to out.size() bytes (at least one), 0 at the end of the stream, or the failure.
  virtual Result<std::size_t, ReadError> read_some(std::span<std::uint8_t> out) = 0;
};

// Bytes held in memory, handed out at most `step` at a time.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes, std::size_t step = 4096)
      : bytes_(bytes), step_(step == 0 ? 1 : step) {}
  Result<std::size_t, ReadError> read_some(std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t step_;
};

struct LineError {
  enum class Kind { Eof, Unterminated, TooLong, Read };
  Kind kind = Kind::Eof;
  std::string partial;  // Unterminated: the bytes of the unfinished line
  ReadError read;       // Read: the failure
};

// Buffers a ByteSource so that lines and raw bytes can be taken from it.
class BufferedReader {
 public:
  explicit BufferedReader(ByteSource& source) : source_(source) {}
  // One line without its "\n" (a "\r" before it is removed too), or why none
  // could be read: the end of the stream before the first byte (Eof) or inside
  // the line (Unterminated), a line over `max_length` bytes, or a read failure.
  Result<std::string, LineError> read_line(std::size_t max_length);
  // Buffered bytes first, then one read of the source; 0 at the end.
  Result<std::size_t, ReadError> read_some(std::span<std::uint8_t> out);

 private:
  ByteSource& source_;
  std::vector<std::uint8_t> buffer_;  // [begin_, end_) is read and not yet handed out
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// What the client keeps of a reply head.
struct ReplyHead {
  std::uint16_t status = 0;
  std::optional<std::string> location;
  std::optional<std::uint64_t> content_length;
  bool chunked = false;                // the last transfer coding is chunked
  bool other_transfer_coding = false;  // a transfer coding without chunked: read to the end
  bool gzip = false;                   // Content-Encoding: gzip
};

struct HeadError {
  enum class Kind { BadStatus, BadHeader, Network };
  Kind kind = Kind::Network;
  // BadStatus, BadHeader: the description of the fault; Network: the cause text.
  std::string text;
};

// The line rendered for a failure text: quoted, unprintable bytes escaped, cut
// after 200 bytes.
std::string render_line(std::string_view line);

// The status line as (status), or the description of why it is no HTTP/1.x status line.
Result<std::uint16_t, std::string> parse_status_line(std::string_view line);

// Reads the head of the final reply (interim 1xx replies are skipped); on
// failure the kind and the text for the client's failure.
Result<ReplyHead, HeadError> read_reply_head(BufferedReader& reader);

// The same over bytes in memory, read `step` bytes at a time.
Result<ReplyHead, HeadError> parse_reply_head(std::span<const std::uint8_t> bytes, std::size_t step = 4096);

}  // namespace lumisk::http
