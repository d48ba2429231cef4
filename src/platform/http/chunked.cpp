/*
 * Decodes an HTTP chunked transfer-encoded body incrementally. A ChunkedDecoder keeps its state,
 * any partial line and the bytes still owed by the current chunk between calls, so input may be
 * split at any byte. next consumes input until it can return one run of chunk data. feed repeats
 * next and appends the data to a vector. decode_chunked feeds a whole body and requires the final
 * empty trailer line.
 */
#include "platform/http/chunked.hpp"

#include <algorithm>

#include "platform/ascii.hpp"
#include "platform/http/reply_head.hpp"

namespace lumisk::http {

namespace {

// Limit on a chunk-size line, extensions included.
constexpr std::size_t MAX_SIZE_LINE = 4096;

using ascii::hex_value;

// The size at the front of a chunk-size line (extensions after ";" are ignored).
Result<std::uint64_t, std::string> chunk_size(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::uint64_t size = 0;
  std::size_t digits = 0;
  while (digits < line.size() && hex_value(line[digits]) >= 0) {
    // Above UINT64_MAX >> 4, one more hex digit would shift out high bits.
    if (size > (UINT64_MAX >> 4)) return err(std::string("invalid chunk size: too large"));
    size = (size << 4) | static_cast<std::uint64_t>(hex_value(line[digits]));
    ++digits;
  }
  std::string_view rest = line.substr(digits);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
    rest.remove_prefix(1);
  // For example, "1a ;ext" gives 26, while "1a x" and "" fail.
  if (digits == 0 || (!rest.empty() && rest.front() != ';'))
    return err("invalid chunk size line: " + render_line(line));
  return size;
}

}  // namespace

Result<ChunkedDecoder::Step, std::string> ChunkedDecoder::next(std::span<const std::uint8_t> in) {
  Step step;
  auto fail = [&](std::string text) -> Result<Step, std::string> {
    state_ = State::Failed;
    return err(std::move(text));
  };
  // Line states consume one byte per pass, and a partial line waits in line_ for the next call.
  while (step.used < in.size()) {
    switch (state_) {
      case State::Failed: return err(std::string("chunked body already failed"));
      case State::Done: return step;
      case State::Data: {
        // With remaining_ 10 and 4 bytes left, n is 4 and remaining_ drops to 6, so the state
        // stays Data.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, in.size() - step.used));
        step.data = in.subspan(step.used, n);
        step.used += n;
        remaining_ -= n;
        if (remaining_ == 0) state_ = State::DataEnd;
        // The caller gets each data run before any further bytes are read.
        return step;
      }
      case State::Size:
      case State::DataEnd:
      case State::Trailer: {
        char c = static_cast<char>(in[step.used++]);
        if (c != '\n') {
          std::size_t limit = state_ == State::Trailer ? MAX_HEADER_LINE + 1 : MAX_SIZE_LINE;
          if (line_.size() >= limit) return fail("chunked body line too long");
          line_ += c;
          // Only "\r\n" may follow chunk data, so any byte other than a lone '\r' fails at once.
          if (state_ == State::DataEnd && line_ != "\r") return fail("chunk data not followed by a line end");
          break;
        }
        std::string line = std::move(line_);
        line_.clear();
        if (state_ == State::DataEnd) {
          state_ = State::Size;
        } else if (state_ == State::Trailer) {
          // Trailer fields are dropped, and a blank line, with or without '\r', ends the body.
          if (line.empty() || line == "\r") state_ = State::Done;
        } else {
          auto size = chunk_size(line);
          if (!size) return fail(std::move(size.error()));
          remaining_ = *size;
          // A zero-size chunk is the last one, and trailer lines follow it.
          state_ = remaining_ == 0 ? State::Trailer : State::Data;
        }
        break;
      }
    }
  }
  return step;
}

Result<std::size_t, std::string> ChunkedDecoder::feed(std::span<const std::uint8_t> in,
                                                      std::vector<std::uint8_t>& out) {
  std::size_t used = 0;
  // Bytes after the end of the body are left unused, and the returned count shows this.
  while (used < in.size() && !done()) {
    auto step = next(in.subspan(used));
    if (!step) return err(std::move(step.error()));
    out.insert(out.end(), step->data.begin(), step->data.end());
    used += step->used;
  }
  return used;
}

Result<std::vector<std::uint8_t>, std::string> decode_chunked(std::span<const std::uint8_t> body) {
  ChunkedDecoder decoder;
  std::vector<std::uint8_t> out;
  auto used = decoder.feed(body, out);
  if (!used) return err(std::move(used.error()));
  if (!decoder.done()) return err(std::string("response body closed before all bytes were read"));
  return out;
}

}  // namespace lumisk::http
