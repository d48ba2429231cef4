// The reply head reader over arbitrary bytes, delivered in pieces of a size
// taken from the first byte. A flag in the second byte pads the input at a
// chosen place with a run of one byte long enough to straddle the
// 102,400-byte line limit, which no short input reaches otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/http/reply_head.hpp"

namespace {

// The longest line of `bytes` without its "\n" and a "\r" before it.
std::size_t longest_line(std::span<const std::uint8_t> bytes) {
  std::size_t longest = 0, start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\n') continue;
    std::size_t length = i - start;
    if (i < bytes.size() && length > 0 && bytes[i - 1] == '\r') --length;
    longest = std::max(longest, length);
    start = i + 1;
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t step = data[0] % 64 + 1;
  std::vector<std::uint8_t> input;
  if ((data[1] & 0x80) != 0 && size >= 4) {
    // 102,400 - 64 to 102,400 + 63 bytes of data[2], at offset data[3] of the rest.
    const std::size_t run = lumisk::http::MAX_HEADER_LINE - 64 + (data[1] & 0x7F);
    std::span<const std::uint8_t> rest(data + 4, size - 4);
    const std::size_t at = rest.empty() ? 0 : data[3] % (rest.size() + 1);
    input.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at));
    input.insert(input.end(), run, data[2]);
    input.insert(input.end(), rest.begin() + static_cast<std::ptrdiff_t>(at), rest.end());
  } else {
    input.assign(data + 2, data + size);
  }
  auto head = lumisk::http::parse_reply_head(input, step);
  if (head && (head->status < 100 || head->status > 999)) __builtin_trap();
  // Only a line over the limit is refused as one.
  if (!head && head.error().text == "header field longer than 102400 bytes" &&
      longest_line(input) <= lumisk::http::MAX_HEADER_LINE)
    __builtin_trap();
  return 0;
}
