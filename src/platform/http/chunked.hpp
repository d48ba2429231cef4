// Decoding of the chunked transfer coding, fed with bytes as they arrive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace lumisk::http {

class ChunkedDecoder {
 public:
  struct Step {
    std::size_t used = 0;                // bytes taken from the front of `in`
    std::span<const std::uint8_t> data;  // the chunk data among them: a view into `in`
  };
  // Takes bytes from the front of `in`, up to and including at most one run of
  // chunk data, which it hands back in place (nothing is copied); fewer than
  // all are used once the last chunk and its trailer are complete. The
  // description of the fault when the bytes break the coding.
  Result<Step, std::string> next(std::span<const std::uint8_t> in);
  // Takes bytes from the front of `in` and appends the data they carry to
  // `out`; gives how many bytes of `in` were used (fewer than all only once the
  // last chunk and its trailer are complete), or the description of the fault.
  Result<std::size_t, std::string> feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);
  // True once the zero-size chunk and the trailer have been read.
  bool done() const { return state_ == State::Done; }

 private:
  enum class State { Size, Data, DataEnd, Trailer, Done, Failed };
  State state_ = State::Size;
  std::string line_;
  std::uint64_t remaining_ = 0;
};

// The whole of `body` decoded, or the description of the fault (also when the
// last chunk is missing).
Result<std::vector<std::uint8_t>, std::string> decode_chunked(std::span<const std::uint8_t> body);

}  // namespace lumisk::http
