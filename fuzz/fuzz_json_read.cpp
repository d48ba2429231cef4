// Reads arbitrary bytes as JSON; what is accepted must be written and read back
// as the same value, and every failure must carry a line and column.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = lumisk::json::read(std::span<const std::uint8_t>(data, size));
  if (!value.ok()) {
    if (value.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  const std::string text = lumisk::json::to_compact_text(*value);
  const auto again = lumisk::json::read(text);
  if (!again.ok() || !(*again == *value)) std::abort();
  if (lumisk::json::to_compact_text(*again) != text) std::abort();
  return 0;
}
