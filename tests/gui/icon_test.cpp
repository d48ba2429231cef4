/*
 * Checks the icon built into the program and the decoder that turns ICO bytes into RGBA pixels.
 * The first test pins the asset's byte layout and proves that the embedded copy equals the file on
 * disk. The second decodes that asset and compares every output pixel with the file's pixel and
 * mask bit. The last two use a hand-built 2x2 icon, first to fix channel order, row order and mask
 * handling, then to make each kind of damaged input fail with a matching error text.
 */
#include "platform/gui/icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/embedded.hpp"

namespace lumisk::gui {
namespace {

// Copies the embedded bytes into a vector, so they compare directly with the bytes read from disk
// and can be indexed like them.
std::vector<std::uint8_t> favicon() {
  return {embedded::favicon_ico.begin(), embedded::favicon_ico.end()};
}

// Reads four bytes little-endian. The top byte is widened to unsigned before the shift by 24,
// because a byte of 0x80 or more shifted within a plain int would not fit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(Favicon, FileHoldsTheIconLayout) {
  std::ifstream file(LUMISK_SOURCE_DIR "/assets/favicon.ico", std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  // 1150 = 22 directory bytes + 40 header bytes + 16×16×4 = 1024 pixel bytes + 16 mask rows × 4
  // bytes = 64.
  ASSERT_EQ(bytes.size(), 1150u);
  EXPECT_EQ(bytes, favicon()) << "the embedded icon is the asset";
  // Directory and its one entry.
  EXPECT_EQ(le16(bytes, 0), 0);
  EXPECT_EQ(le16(bytes, 2), 1);
  EXPECT_EQ(le16(bytes, 4), 1);
  EXPECT_EQ(bytes[6], 16);
  EXPECT_EQ(bytes[7], 16);
  EXPECT_EQ(bytes[8], 0);
  EXPECT_EQ(bytes[9], 0);
  EXPECT_EQ(le16(bytes, 10), 1);
  EXPECT_EQ(le16(bytes, 12), 32);
  // The image size, 1128, is 1150 less the 22-byte directory, and 22 is where the bitmap begins.
  EXPECT_EQ(le32(bytes, 14), 1128u);
  EXPECT_EQ(le32(bytes, 18), 22u);
  // Bitmap information header.
  EXPECT_EQ(le32(bytes, 22), 40u);
  EXPECT_EQ(le32(bytes, 26), 16u);
  // Height 32 is twice the 16 rows, because the ICO bitmap header counts colour rows and mask rows
  // together.
  EXPECT_EQ(le32(bytes, 30), 32u);
  EXPECT_EQ(le16(bytes, 34), 1);
  EXPECT_EQ(le16(bytes, 36), 32);
  EXPECT_EQ(le32(bytes, 38), 0u);
  // 1024 counts the pixel bytes alone, 16×16×4.
  EXPECT_EQ(le32(bytes, 42), 1024u);
  EXPECT_EQ(le32(bytes, 46), 2834u);
  EXPECT_EQ(le32(bytes, 50), 2834u);
  EXPECT_EQ(le32(bytes, 54), 0u);
  EXPECT_EQ(le32(bytes, 58), 0u);
  // Pixels are opaque black or fully transparent, and the mask marks exactly the transparent ones.
  int opaque = 0;
  for (int row = 0; row < 16; ++row) {
    for (int x = 0; x < 16; ++x) {
      // Pixels start at 62 = 22 + 40, four bytes each. `row` counts rows in the order they are
      // stored, not as they are seen.
      std::size_t p = 62 + (row * 16 + x) * 4;
      bool transparent = bytes[p + 3] == 0;
      if (transparent) {
        EXPECT_EQ(bytes[p] | bytes[p + 1] | bytes[p + 2], 0);
      } else {
        EXPECT_EQ(bytes[p + 3], 255);
        EXPECT_EQ(bytes[p] | bytes[p + 1] | bytes[p + 2], 0) << "opaque pixels are black";
        ++opaque;
      }
      // The mask follows the pixels at 1086 = 62 + 1024. Each row holds 16 bits, with the leftmost
      // pixel in the highest bit, padded to 4 bytes. For x = 9 the bit is bit 6 of the row's
      // second byte.
      bool mask_bit = (bytes[1086 + row * 4 + x / 8] >> (7 - x % 8)) & 1;
      EXPECT_EQ(mask_bit, transparent) << "row " << row << " x " << x;
    }
    // Bytes 2 and 3 of each mask row are padding only and must be zero.
    EXPECT_EQ(bytes[1086 + row * 4 + 2], 0);
    EXPECT_EQ(bytes[1086 + row * 4 + 3], 0);
  }
  EXPECT_GT(opaque, 0) << "the picture is not empty";
  // Staying below 256 means at least one pixel is transparent, so the mask is tested both ways.
  EXPECT_LT(opaque, 256);
}

TEST(IconDecoder, DecodesTheFaviconTopRowFirst) {
  auto bytes = favicon();
  auto decoded = decode_icon(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 16u);
  EXPECT_EQ(decoded->height, 16u);
  ASSERT_EQ(decoded->rgba.size(), 16u * 16u * 4u);
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      const std::uint8_t* out = &decoded->rgba[(y * 16 + x) * 4];
      // The file's row for picture row y is 15 - y (bottom row first).
      const std::uint8_t* in = &bytes[62 + ((15 - y) * 16 + x) * 4];
      // The mask is read with the same flipped row, so a decoder that flipped only pixels or only
      // the mask fails here.
      bool masked = (bytes[1086 + (15 - y) * 4 + x / 8] >> (7 - x % 8)) & 1;
      EXPECT_TRUE(out[3] == 0 || out[3] == 255);
      // Colour must be zero even for masked pixels; this holds because the asset stores its
      // transparent pixels black.
      EXPECT_EQ(out[0] | out[1] | out[2], 0);
      EXPECT_EQ(out[3], in[3]) << "pixel " << x << "," << y;
      EXPECT_EQ(out[3] == 0, masked);
    }
  }
}

// A 2x2 icon with distinct colours, to see channel order, row order and the mask at work.
std::vector<std::uint8_t> tiny_icon() {
  // A directory with one entry. Bytes 14 to 17 start at zero and receive the image size at the
  // end, once it is known. The bitmap follows at 22, the length of this vector.
  std::vector<std::uint8_t> b = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
  auto put32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::size_t start = b.size();
  // The header's own size is 40, the width 2 and the height 4, which counts colour rows and mask
  // rows together.
  put32(40), put32(2), put32(4);
  b.insert(b.end(), {1, 0, 32, 0});
  // Compression is 0 and there are 16 pixel bytes (2×2×4); the remaining fields stay zero.
  put32(0), put32(16), put32(0), put32(0), put32(0), put32(0);
  // Bottom row: blue, green. Top row: red, white (BGRA in the file).
  b.insert(b.end(), {255, 0, 0, 255, 0, 255, 0, 255});
  b.insert(b.end(), {0, 0, 255, 255, 255, 255, 255, 255});
  // Mask: bottom row has its right pixel transparent, top row none.
  b.insert(b.end(), {0x40, 0, 0, 0, 0x00, 0, 0, 0});
  // 40 header + 16 pixels + 8 mask = 64 bytes.
  std::uint32_t size = static_cast<std::uint32_t>(b.size() - start);
  for (int i = 0; i < 4; ++i)
    b[14 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return b;
}

TEST(IconDecoder, ChannelOrderRowOrderAndMask) {
  auto decoded = decode_icon(tiny_icon());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 2u);
  EXPECT_EQ(decoded->height, 2u);
  // File BGRA 0,0,255,255 becomes RGBA 255,0,0,255 (red), and the file's top row, stored second,
  // comes out first. The masked green keeps its colour and only gets alpha 0.
  std::vector<std::uint8_t> expected = {255, 0, 0,   255, 255, 255, 255, 255,  // top: red, white
                                        0,   0, 255, 255, 0,   255, 0,   0};   // bottom: blue, masked green
  EXPECT_EQ(decoded->rgba, expected);
}

TEST(IconDecoder, RefusesBrokenInputWithAText) {
  auto good = tiny_icon();
  auto truncated = good;
  // Cuts 3 bytes off the mask, so the data ends before the size the header gives.
  truncated.resize(good.size() - 3);
  auto bad_magic = good;
  bad_magic[2] = 2;  // a cursor file, not an icon
  auto wrong_bpp = good;
  // Byte 14 of the bitmap header holds the bit depth.
  wrong_bpp[22 + 14] = 24;
  auto compressed = good;
  compressed[22 + 16] = 3;
  auto png = good;
  png[22] = 0x89, png[23] = 'P', png[24] = 'N', png[25] = 'G';
  auto size_mismatch = good;
  // Gives width 3 in the directory entry against width 2 in the bitmap header.
  size_mismatch[6] = 3;
  auto odd_height = good;
  // A height of 3 cannot split into equal colour and mask halves.
  odd_height[22 + 8] = 3;
  auto offset_past_end = good;
  // Points the bitmap at offset 255, past the end of an 86-byte file.
  offset_past_end[18] = 0xff;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {"empty", {}, "not an ICO file"},
      {"png file", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, "not an ICO file"},
      {"bad magic", bad_magic, "not an ICO file"},
      {"no entry", {0, 0, 1, 0, 1, 0}, "truncated"},
      {"no images", {0, 0, 1, 0, 0, 0}, "no image"},
      {"truncated pixels", truncated, "truncated"},
      {"wrong bpp", wrong_bpp, "bit depth 24"},
      {"compressed", compressed, "compression 3"},
      {"png inside", png, "PNG"},
      {"size mismatch", size_mismatch, "differs"},
      {"odd height", odd_height, "bad bitmap size"},
      {"offset past end", offset_past_end, "truncated"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_icon(c.bytes);
    ASSERT_FALSE(decoded.ok()) << c.name;
    // Each error is matched by a piece of its text, so the wording may grow but must keep that
    // piece.
    EXPECT_NE(decoded.error().find(c.text), std::string::npos) << c.name << ": " << decoded.error();
  }
}

}  // namespace
}  // namespace lumisk::gui
