// Chunked decoding fed in pieces must give what decoding all at once gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/http/chunked.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, 1 to 17: a first byte of 20 gives 20 % 17 + 1 = 4, and
  // the bytes after it form the chunked body.
  std::size_t step = data[0] % 17 + 1;
  std::span<const std::uint8_t> body(data + 1, size - 1);
  auto whole = lumisk::http::decode_chunked(body);

  lumisk::http::ChunkedDecoder decoder;
  std::vector<std::uint8_t> out;
  bool failed = false;
  std::size_t offset = 0;
  while (offset < body.size() && !decoder.done()) {
    std::size_t n = std::min(step, body.size() - offset);
    auto used = decoder.feed(body.subspan(offset, n), out);
    if (!used) {
      failed = true;
      break;
    }
    offset += *used;
    // A piece the decoder takes only in part ends the feeding, so the bytes after that point are
    // never fed and done() alone decides success.
    if (*used < n) break;
  }
  bool pieces_ok = !failed && decoder.done();
  if (pieces_ok != whole.ok()) __builtin_trap();
  if (pieces_ok && out != *whole) __builtin_trap();
  return 0;
}
