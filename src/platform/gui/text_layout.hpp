// Texts laid out once and drawn in visible pieces. A label may hold anything a
// peer sent: a JSON reply of 10 MiB judged bad, a name of 255 bytes repeated
// six hundred times. ImGui 1.86 walks and reserves vertices for the whole of a
// text on every frame (and, for wrapped text, draws even the lines scrolled
// away), which both costs the frame and overflows a draw list's 16-bit
// indices. So the layer breaks its labels into lines itself, by the toolkit's
// own wrapping rule, keeps the result per text, font and width for as long as
// the label is drawn, and hands the toolkit only the characters inside the
// clip rectangle, a bounded number per call.
// Not for panels: they see only widgets.hpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ImDrawList;
struct ImFont;
struct ImVec2;
struct ImVec4;

namespace lumisk::gui::detail {

// A 64-bit digest of a text (gui::text_digest).
std::uint64_t text_digest(std::string_view text);

struct TextLine {
  std::size_t begin = 0, end = 0;  // the bytes drawn on this line
  float width = 0;                 // pixels
  std::size_t first_mark = 0;      // this line's first entry in TextLayout::marks
};

// Where a character starts, every MARK_SPACING characters of a line, so that
// the visible part of a long line is found without walking it from its start.
struct PositionMark {
  std::size_t offset = 0;  // byte offset of the character in the text
  float x = 0;             // pixels from the line's start to the character
};

struct TextLayout {
  std::vector<TextLine> lines;
  std::vector<PositionMark> marks;  // in text order, line by line
  float width = 0;                  // pixels, rounded up as ImGui rounds text sizes
  float height = 0;                 // pixels: lines times line height
  float line_height = 0;
};

inline constexpr std::size_t MARK_SPACING = 64;

// Breaks `text` into lines as ImGui::CalcTextSize does for `font` at
// `pixel_size`: at line feeds, and when `wrap_width` (pixels) is above zero,
// where ImGui's word wrap breaks it, skipping the blanks it skips.
TextLayout lay_out_text(std::string_view text, const ImFont& font, float pixel_size, float wrap_width);

// Draws the part of a laid-out text that lies inside `clip`, its top-left
// corner at `pos`. No call hands ImGui more than MAX_DRAWN_BYTES bytes; when
// the renderer cannot take draw lists of more than 64 K vertices
// (`large_lists` false), text that would take the list past it is left out.
// Returns how many bytes of the text it handed over.
std::size_t draw_text_layout(ImDrawList& list, const ImFont& font, float pixel_size, const ImVec2& pos,
                             std::uint32_t colour, std::string_view text, const TextLayout& layout,
                             const ImVec4& clip, bool large_lists);

inline constexpr std::size_t MAX_DRAWN_BYTES = 2048;

// The layouts of the texts drawn lately. A layout is kept while its text, font,
// size and width are asked for again within KEEP_FRAMES frames.
class TextLayouts {
 public:
  const TextLayout& get(std::string_view text, const ImFont& font, float pixel_size, float wrap_width);
  // The same, with the text's digest given by its owner: the text is read
  // only when it has to be laid out.
  const TextLayout& get(std::string_view text, std::uint64_t digest, const ImFont& font, float pixel_size,
                        float wrap_width);
  // Forgets what was not asked for lately; call once per frame.
  void end_frame();
  std::size_t size() const { return entries_.size(); }
  // How many layouts were computed (not found) so far.
  std::size_t computed() const { return computed_; }

  static constexpr std::uint64_t KEEP_FRAMES = 8;

 private:
  struct Key {
    std::uint64_t digest;
    std::size_t length;
    const ImFont* font;
    float pixel_size;
    float wrap_width;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct Entry {
    TextLayout layout;
    std::uint64_t last_frame = 0;
  };
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::uint64_t frame_ = 0;
  std::size_t computed_ = 0;
};

}  // namespace lumisk::gui::detail
