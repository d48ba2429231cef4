// The icon decoder on arbitrary bytes: it must refuse with a text or give an
// image whose pixel buffer matches its size, never read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gui/icon.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = lumisk::gui::decode_icon(std::span<const std::uint8_t>(data, size));
  if (decoded.ok()) {
    if (decoded->width == 0 || decoded->height == 0 ||
        decoded->rgba.size() != std::size_t{decoded->width} * decoded->height * 4) {
      std::abort();
    }
  } else if (decoded.error().empty()) {
    std::abort();
  }
  return 0;
}
