// Decoder for the Windows icon format, enough for the program's own icon: the
// first image of an ICO file, stored as a 32-bit uncompressed bitmap with its
// transparency mask, turned into RGBA pixels, top row first.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace lumisk::gui {

struct DecodedImage {
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, top row first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Recognises the format from the leading bytes and decodes the first image.
// On failure: a text naming what is wrong (unknown format, truncated data,
// unsupported bit depth or compression, PNG-compressed image, bad sizes).
Result<DecodedImage, std::string> decode_icon(std::span<const std::uint8_t> bytes);

}  // namespace lumisk::gui
