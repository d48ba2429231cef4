// The reply head reader over arbitrary bytes, delivered in pieces of a size
// taken from the first byte.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/http/reply_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t step = data[0] % 64 + 1;
  auto head = lumisk::http::parse_reply_head(std::span(data + 1, size - 1), step);
  if (head && (head->status < 100 || head->status > 999)) __builtin_trap();
  return 0;
}
