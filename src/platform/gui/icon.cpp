// Every read is checked against the buffer before it touches a byte: the input
// is a file's content and may be anything.
#include "platform/gui/icon.hpp"

#include <limits>

namespace lumisk::gui {
namespace {

constexpr std::size_t ICON_DIR_SIZE = 6;
constexpr std::size_t ICON_ENTRY_SIZE = 16;
constexpr std::size_t INFO_HEADER_SIZE = 40;
constexpr std::uint32_t MAX_SIDE = 256;

// Little-endian readers; callers have already checked that the bytes read lie inside b. For
// example, the bytes 0x01 0x00 read as 1.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Reads the same four bytes as a signed value, so a negative width or height stays negative and is
// rejected below.
std::int32_t i32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(u32(b, at));
}

Err<std::string> fail(std::string text) {
  return err(std::move(text));
}

}  // namespace

Result<DecodedImage, std::string> decode_icon(std::span<const std::uint8_t> bytes) {
  // The 6-byte directory header must start with a reserved 0 and type 1; anything else is refused
  // before any further read.
  if (bytes.size() < ICON_DIR_SIZE || u16(bytes, 0) != 0 || u16(bytes, 2) != 1) {
    return fail("unknown image format: not an ICO file (reserved 0, type 1 expected)");
  }
  // Only the first of count entries is decoded; the rest are neither read nor checked.
  std::uint16_t count = u16(bytes, 4);
  if (count == 0) return fail("ICO file holds no image");
  if (bytes.size() < ICON_DIR_SIZE + ICON_ENTRY_SIZE)
    return fail("truncated ICO file: directory entry missing");

  const std::size_t entry = ICON_DIR_SIZE;
  // In the ICO directory, a size byte of 0 stands for 256.
  std::uint32_t dir_width = bytes[entry] == 0 ? 256 : bytes[entry];
  std::uint32_t dir_height = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
  std::uint32_t size = u32(bytes, entry + 8);
  std::uint32_t offset = u32(bytes, entry + 12);
  // The test is size > length - offset rather than offset + size > length, so large values cannot
  // wrap: offset 22 with size 100 in a 100-byte file fails, since 100 > 78.
  if (offset > bytes.size() || size > bytes.size() - offset) {
    return fail("truncated ICO file: image data of " + std::to_string(size) + " bytes at offset " +
                std::to_string(offset) + " runs past the end (" + std::to_string(bytes.size()) + " bytes)");
  }
  std::span<const std::uint8_t> image = bytes.subspan(offset, size);
  if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G') {
    return fail("PNG-compressed icon images are not supported");
  }
  if (image.size() < INFO_HEADER_SIZE) return fail("truncated ICO file: bitmap header incomplete");
  std::uint32_t header_size = u32(image, 0);
  // header_size is where the pixels start, so it may be larger than 40 but may not run past the
  // image.
  if (header_size < INFO_HEADER_SIZE || header_size > image.size()) {
    return fail("bad bitmap header size " + std::to_string(header_size));
  }
  std::int32_t width = i32(image, 4);
  // The stored height counts the colour rows and the mask rows together, so it must be even and is
  // halved below: 32 means 16 rows.
  std::int32_t double_height = i32(image, 8);
  std::uint16_t bpp = u16(image, 14);
  std::uint32_t compression = u32(image, 16);
  if (bpp != 32)
    return fail("unsupported bit depth " + std::to_string(bpp) + " (32 bits per pixel expected)");
  if (compression != 0) return fail("unsupported bitmap compression " + std::to_string(compression));
  if (width <= 0 || double_height <= 0 || double_height % 2 != 0 ||
      static_cast<std::uint32_t>(width) > MAX_SIDE ||
      static_cast<std::uint32_t>(double_height / 2) > MAX_SIDE) {
    return fail("bad bitmap size " + std::to_string(width) + "x" + std::to_string(double_height));
  }
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(double_height / 2);
  if (w != dir_width || h != dir_height) {
    return fail("bitmap size " + std::to_string(w) + "x" + std::to_string(h) +
                " differs from the directory's " + std::to_string(dir_width) + "x" +
                std::to_string(dir_height));
  }
  // Both sides are at most 256, so nothing overflows. For 16x16, the pixels take 1024 bytes, the
  // mask stride is (16+31)/32*4 = 4, the mask takes 64 bytes, and 1088 bytes are needed after the
  // header.
  const std::size_t pixel_bytes = std::size_t{w} * h * 4;
  const std::size_t mask_stride = ((w + 31) / 32) * 4;  // rows of 1-bit pixels padded to 32 bits
  const std::size_t mask_bytes = mask_stride * h;
  // The subtraction cannot wrap, because header_size was checked not to exceed the image.
  if (image.size() - header_size < pixel_bytes + mask_bytes) {
    return fail("truncated ICO file: " + std::to_string(pixel_bytes + mask_bytes) +
                " bytes of pixels and mask expected, " + std::to_string(image.size() - header_size) +
                " present");
  }
  std::span<const std::uint8_t> pixels = image.subspan(header_size, pixel_bytes);
  std::span<const std::uint8_t> mask = image.subspan(header_size + pixel_bytes, mask_bytes);

  DecodedImage out;
  out.width = w;
  out.height = h;
  out.rgba.resize(pixel_bytes);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t source_row = h - 1 - y;  // the file holds the bottom row first
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t from = (std::size_t{source_row} * w + x) * 4;
      const std::size_t to = (std::size_t{y} * w + x) * 4;
      // The mask has one bit per pixel, most significant bit first, so x 9 reads byte 1 with bit
      // 0x40; a set bit makes the pixel fully transparent whatever its stored alpha.
      const bool transparent = (mask[source_row * mask_stride + x / 8] & (0x80 >> (x % 8))) != 0;
      // The file stores blue, green, red, alpha, and the output swaps blue and red to get RGBA.
      out.rgba[to + 0] = pixels[from + 2];
      out.rgba[to + 1] = pixels[from + 1];
      out.rgba[to + 2] = pixels[from + 0];
      out.rgba[to + 3] = transparent ? 0 : pixels[from + 3];
    }
  }
  return out;
}

}  // namespace lumisk::gui
