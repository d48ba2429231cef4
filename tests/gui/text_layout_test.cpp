// The layer's own line breaking against the toolkit's: for every text, font
// and width the lines it makes measure what ImGui measures, hold the text in
// order, and never run past the width.
#include "platform/gui/text_layout.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/headless.hpp"
#include "platform/gui/imgui_internals.hpp"

namespace lumisk::gui::detail {
namespace {

using namespace std::string_literals;

// Concatenates `piece` `times` times in order; a count of zero gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// Cases for the breaker: empty text, blanks at either end, lone, doubled and leading line feeds,
// CR LF pairs, tabs, runs of punctuation, a 700-byte run with no blank, multi-byte symbols, an
// ideographic space, malformed UTF-8, and an embedded NUL, which the s suffix keeps along with the
// bytes after it.
const std::vector<std::string> TEXTS = {
    "",
    "a",
    "hello world",
    "word   ",
    "   leading blanks",
    "two\nlines",
    "ends with a line feed\n",
    "\n",
    "a\n\nb",
    "\r\nwindows\r\nlines\r\n",
    "tabs\tbetween\twords and   runs   of   blanks",
    "aaa,bbb,ccc.ddd!eee?fff;ggg\"hhh",
    "HTTP Error: https://127.0.0.1:8443  result != \"ok\": {\"items\":[1,2,3],\"name\":\"x\"}",
    repeated("The quick brown fox jumps over the lazy dog. ", 40),
    "{\"k\":\"" + repeated("x", 700) + "\"}",
    repeated("\u2713 \u26A0 \u2717 \u27F3 \u25CF \u25CB \u2605 \u2192 \u2014 \u2026 ", 12),
    "ideographic\u3000space\u3000between\u3000words",
    "broken \xff\xfe utf-8 \xe2\x82 and a lone \x80 byte, and \xf0\x9f\x98",
    "a NUL\0inside"s,
    repeated("\n", 5) + "after five line feeds",
};

// Zero means no wrapping in ImGui's measure; the others range from narrower than a glyph to wide
// enough for whole sentences, with fractional values.
const float WIDTHS[] = {0.0f, 1.0f, 7.5f, 30.0f, 100.0f, 333.5f, 1000.0f};

TEST(TextLayout, MeasuresAsTheToolkitAndKeepsTheTextInOrder) {
  HeadlessHarness h;
  h.central([&](Ui&) {
    const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    ASSERT_GE(fonts.Size, 3);
    // The first, third and last font of the atlas, hence at least three; each is also measured at
    // 1.25 times its own size.
    for (const ImFont* font : {fonts[0], fonts[2], fonts[fonts.Size - 1]}) {
      for (float pixel_size : {font->FontSize, font->FontSize * 1.25f}) {
        for (const std::string& text : TEXTS) {
          for (float width : WIDTHS) {
            SCOPED_TRACE("font " + std::to_string(font->FontSize) + " at " + std::to_string(pixel_size) +
                         ", width " + std::to_string(width) + ", text '" + text.substr(0, 40) + "'");
            const char* begin = text.data();
            const char* end = begin + text.size();
            const TextLayout layout = lay_out_text(text, *font, pixel_size, width);
            // ImGui's wrapped measure of the same bytes with no maximum width gives the expected
            // size.
            const ImVec2 expected = font->CalcTextSizeA(pixel_size, FLT_MAX, width, begin, end);
            EXPECT_FLOAT_EQ(layout.height, expected.y);
            // The layer rounds the width up to a whole pixel: 42.3 becomes floor(43.29999) = 43
            // while 42.0 stays 42.
            EXPECT_FLOAT_EQ(layout.width, std::floor(expected.x + 0.99999f));
            // Even empty text gives one line, and the first line starts at offset zero.
            ASSERT_FALSE(layout.lines.empty());
            EXPECT_EQ(layout.lines.front().begin, 0u);
            for (std::size_t i = 0; i < layout.lines.size(); ++i) {
              const TextLine& line = layout.lines[i];
              ASSERT_LE(line.begin, line.end);
              ASSERT_LE(line.end, text.size());
              // A wrapped line fits the width but for blanks at its end (ImGui
              // measures them too), unless it holds a single character.
              std::string_view shown(begin + line.begin, line.end - line.begin);
              // Trailing blanks, tabs and carriage returns are cut before measuring, since ImGui
              // counts them even past the wrap point.
              const std::size_t last = shown.find_last_not_of(" \t\r");
              std::string_view inked =
                  last == std::string_view::npos ? std::string_view() : shown.substr(0, last + 1);
              // Lines of four bytes or fewer may hold one character wider than the width; at width
              // zero no bound applies.
              if (width > 0.0f && inked.size() > 4) {
                const float inked_width =
                    font->CalcTextSizeA(pixel_size, FLT_MAX, 0.0f, inked.data(), inked.data() + inked.size())
                        .x;
                EXPECT_LE(inked_width, width + 0.01f) << shown;
              }
              if (i + 1 < layout.lines.size()) {
                // Between two lines stand only what a break consumes.
                std::string_view gap(begin + line.end, layout.lines[i + 1].begin - line.end);
                // At most one line feed is consumed per break, so consecutive line feeds give
                // empty lines; carriage returns are not allowed in the gap and stay inside lines.
                EXPECT_LE(std::count(gap.begin(), gap.end(), '\n'), 1) << i;
                EXPECT_EQ(gap.find_first_not_of(" \t\n"), std::string_view::npos) << i;
              }
            }
          }
        }
      }
    }
  });
}

TEST(TextLayout, MarksLeadToTheirCharacters) {
  HeadlessHarness h;
  h.central([&](Ui&) {
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    const std::string text = repeated("wide \u2605 narrow i ", 300);
    // At width zero all 300 repeats stay on one line, so each mark can be checked against an
    // unwrapped prefix measure.
    const TextLayout layout = lay_out_text(text, font, font.FontSize, 0.0f);
    ASSERT_EQ(layout.lines.size(), 1u);
    ASSERT_GT(layout.marks.size(), 10u);
    for (const PositionMark& mark : layout.marks) {
      const ImVec2 before =
          font.CalcTextSizeA(font.FontSize, FLT_MAX, 0.0f, text.data(), text.data() + mark.offset);
      // Each mark's x must equal ImGui's width of the text up to the mark's byte offset, within
      // 0.01.
      EXPECT_NEAR(mark.x, before.x, 0.01f) << mark.offset;
    }
  });
}

TEST(TextDigest, DiffersForTextsThatDifferAnywhere) {
  const std::string base = repeated("[12:00:01] \u2713 MDNS FROM VANTORO FOUND: vantoro_test-", 5);
  std::vector<std::uint64_t> seen;
  // Flips the lowest bit of each byte in turn, so every position, multi-byte sequences included,
  // gets a one-bit change.
  for (std::size_t at = 0; at < base.size(); ++at) {
    std::string changed = base;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    seen.push_back(text_digest(changed));
  }
  seen.push_back(text_digest(base));
  // A byte appended and the first byte dropped also join the set, covering changes of length.
  seen.push_back(text_digest(base + " "));
  seen.push_back(text_digest(base.substr(1)));
  // After sorting, equal digests stand side by side, so adjacent_find finds any collision.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two texts share a digest";
  // The digest depends only on the contents: a copy of the text gives the same value.
  EXPECT_EQ(text_digest(base), text_digest(std::string(base)));
}

}  // namespace
}  // namespace lumisk::gui::detail
