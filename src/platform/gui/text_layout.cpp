#include "platform/gui/text_layout.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "platform/gui/imgui_internals.hpp"
#include "platform/gui/widgets.hpp"

namespace lumisk::gui::detail {

// ============================================================================
// Digest: four independent multiply-rotate lanes over 32 bytes at a time, so
// that the multiplications overlap; the tail and the length are mixed in, then
// the bits are spread so that texts differing in one character differ widely.
// ============================================================================

namespace {

constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ull;

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint64_t mix_lane(std::uint64_t lane, std::uint64_t input) {
  lane += input * P2;
  lane = std::rotl(lane, 31);
  return lane * P1;
}

std::uint64_t merge(std::uint64_t acc, std::uint64_t lane) {
  acc ^= mix_lane(0, lane);
  return acc * P1 + P4;
}

}  // namespace

std::uint64_t text_digest(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint64_t acc;
  if (text.size() >= 32) {
    std::uint64_t a = P1 + P2, b = P2, c = 0, d = 0 - P1;
    for (; end - p >= 32; p += 32) {
      a = mix_lane(a, load64(p));
      b = mix_lane(b, load64(p + 8));
      c = mix_lane(c, load64(p + 16));
      d = mix_lane(d, load64(p + 24));
    }
    acc = std::rotl(a, 1) + std::rotl(b, 7) + std::rotl(c, 12) + std::rotl(d, 18);
    acc = merge(merge(merge(merge(acc, a), b), c), d);
  } else {
    acc = P5;
  }
  acc += text.size();
  for (; end - p >= 8; p += 8)
    acc = std::rotl(acc ^ mix_lane(0, load64(p)), 27) * P1 + P4;
  for (; p < end; ++p)
    acc = std::rotl(acc ^ (static_cast<std::uint8_t>(*p) * P5), 11) * P1;
  acc ^= acc >> 33;
  acc *= P2;
  acc ^= acc >> 29;
  acc *= P3;
  acc ^= acc >> 32;
  return acc;
}

// ============================================================================
// Layout: the loop of ImFont::CalcTextSizeA, recording where each line starts
// and ends instead of only measuring.
// ============================================================================

namespace {

// One character of the text: its code point and the byte after it.
const char* next_character(const char* s, const char* end, unsigned int& c) {
  c = static_cast<unsigned char>(*s);
  if (c < 0x80) return s + 1;
  const int length = ImTextCharFromUtf8(&c, s, end);
  return s + std::max(length, 1);
}

float advance(const ImFont& font, unsigned int c, float scale) {
  return (static_cast<int>(c) < font.IndexAdvanceX.Size ? font.IndexAdvanceX.Data[c]
                                                        : font.FallbackAdvanceX) *
         scale;
}

}  // namespace

TextLayout lay_out_text(std::string_view text, const ImFont& font, float pixel_size, float wrap_width) {
  TextLayout out;
  out.line_height = pixel_size;
  const float scale = pixel_size / font.FontSize;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const bool wrap = wrap_width > 0.0f;

  const char* s = begin;
  const char* line_begin = begin;
  const char* wrap_at = nullptr;
  float line_width = 0.0f;
  std::size_t in_line = 0;  // characters of the line so far
  float widest = 0.0f;
  auto end_line = [&](const char* line_end) {
    out.lines.back().end = static_cast<std::size_t>(line_end - begin);
    out.lines.back().width = line_width;
    widest = std::max(widest, line_width);
  };
  auto start_line = [&](const char* at) {
    line_begin = at;
    line_width = 0.0f;
    in_line = 0;
    out.lines.push_back(
        {static_cast<std::size_t>(at - begin), static_cast<std::size_t>(at - begin), 0.0f, out.marks.size()});
  };
  start_line(begin);

  while (s < end) {
    if (wrap) {
      if (wrap_at == nullptr) {
        wrap_at = font.CalcWordWrapPositionA(scale, s, end, wrap_width - line_width);
        if (wrap_at == s) ++wrap_at;  // nothing fits: one character a line, as ImGui does
      }
      if (s >= wrap_at) {
        end_line(s);
        wrap_at = nullptr;
        // The blanks (and one line feed) after a wrap belong to no line.
        while (s < end) {
          if (*s == ' ' || *s == '\t') {
            ++s;
          } else if (*s == '\n') {
            ++s;
            break;
          } else {
            break;
          }
        }
        start_line(s);
        continue;
      }
    }
    const char* at = s;
    unsigned int c = 0;
    s = next_character(s, end, c);
    if (c == '\n') {
      end_line(at);
      start_line(s);
      continue;
    }
    if (c == '\r') continue;
    if (in_line % MARK_SPACING == 0) out.marks.push_back({static_cast<std::size_t>(at - begin), line_width});
    ++in_line;
    line_width += advance(font, c, scale);
  }
  end_line(end);
  // ImGui counts the last line only when it has width, or when it is the only
  // one (after a final line feed or a final wrap there is none).
  if (out.lines.size() > 1 && line_width == 0.0f) out.lines.pop_back();
  out.width = std::floor(widest + 0.99999f);
  out.height = static_cast<float>(out.lines.size()) * pixel_size;
  return out;
}

// ============================================================================
// Drawing
// ============================================================================

namespace {

// Vertices kept free in a 16-bit draw list for the frames, lines and glyphs
// that the toolkit's own widgets add after a text.
constexpr unsigned int SPARE_VERTICES = 8192;

// The marks of `line`, in order of x.
std::pair<const PositionMark*, const PositionMark*> marks_of(const TextLayout& layout, std::size_t line) {
  const PositionMark* first = layout.marks.data() + layout.lines[line].first_mark;
  const PositionMark* last = line + 1 < layout.lines.size()
                                 ? layout.marks.data() + layout.lines[line + 1].first_mark
                                 : layout.marks.data() + layout.marks.size();
  return {first, last};
}

std::size_t submit(ImDrawList& list, const ImFont& font, float pixel_size, ImVec2 pos, std::uint32_t colour,
                   const char* from, const char* to, bool large_lists) {
  if (from >= to) return 0;
  const auto vertices = static_cast<unsigned int>(to - from) * 4u;
  if (!large_lists && list._VtxCurrentIdx + vertices + SPARE_VERTICES >= (1u << 16)) return 0;
  list.AddText(&font, pixel_size, pos, colour, from, to);
  return static_cast<std::size_t>(to - from);
}

}  // namespace

std::size_t draw_text_layout(ImDrawList& list, const ImFont& font, float pixel_size, const ImVec2& pos,
                             std::uint32_t colour, std::string_view text, const TextLayout& layout,
                             const ImVec4& clip, bool large_lists) {
  if (layout.lines.empty() || layout.line_height <= 0.0f) return 0;
  std::size_t handed = 0;
  const float scale = pixel_size / font.FontSize;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // The lines that reach into the clip rectangle.
  const float top = clip.y - pos.y, bottom = clip.w - pos.y;
  const std::size_t count = layout.lines.size();
  std::size_t first = top <= 0.0f ? 0 : static_cast<std::size_t>(top / layout.line_height);
  std::size_t last = bottom <= 0.0f ? 0 : static_cast<std::size_t>(std::ceil(bottom / layout.line_height));
  last = std::min(last, count);
  // A glyph may reach a little outside its advance; one character more on each side covers it.
  const float left = clip.x - pos.x, right = clip.z - pos.x;
  const float x0 = std::floor(pos.x);
  for (std::size_t i = first; i < last; ++i) {
    const TextLine& line = layout.lines[i];
    const float y = pos.y + static_cast<float>(i) * layout.line_height;
    const char* from = begin + line.begin;
    const char* to = begin + std::min(line.end, text.size());
    if (line.width <= right && left <= 0.0f && static_cast<std::size_t>(to - from) <= MAX_DRAWN_BYTES) {
      handed += submit(list, font, pixel_size, ImVec2(x0, y), colour, from, to, large_lists);
      continue;
    }
    // A long line, or one cut by the clip: start at the last mark left of the clip.
    auto [mark, marks_end] = marks_of(layout, i);
    const PositionMark* start =
        std::upper_bound(mark, marks_end, left, [](float x, const PositionMark& m) { return x < m.x; });
    float x = 0.0f;
    const char* s = from;
    if (start != mark) {
      --start;
      s = begin + start->offset;
      x = start->x;
    }
    // Walk to the first character that reaches into the clip.
    const char* visible = s;
    float visible_x = x;
    while (s < to) {
      unsigned int c = 0;
      const char* next = next_character(s, end, c);
      const float w = c == '\r' ? 0.0f : advance(font, c, scale);
      if (x + w >= left) break;
      visible = s;
      visible_x = x;
      s = next;
      x += w;
    }
    // Then hand over characters up to the right edge, a bounded piece at a time.
    std::size_t pieces = 0;
    while (s < to && x <= right && pieces < 8) {
      const char* piece_end = s;
      float piece_x = x;
      while (piece_end < to && piece_x <= right &&
             static_cast<std::size_t>(piece_end - visible) < MAX_DRAWN_BYTES) {
        unsigned int c = 0;
        const char* next = next_character(piece_end, end, c);
        if (static_cast<std::size_t>(next - visible) > MAX_DRAWN_BYTES) break;
        piece_x += c == '\r' ? 0.0f : advance(font, c, scale);
        piece_end = next;
      }
      if (piece_end < to) {  // one more character on the right
        unsigned int c = 0;
        const char* next = next_character(piece_end, end, c);
        if (static_cast<std::size_t>(next - visible) <= MAX_DRAWN_BYTES) {
          piece_x += c == '\r' ? 0.0f : advance(font, c, scale);
          piece_end = next;
        }
      }
      if (piece_end == visible) break;
      handed +=
          submit(list, font, pixel_size, ImVec2(x0 + visible_x, y), colour, visible, piece_end, large_lists);
      ++pieces;
      visible = s = piece_end;
      visible_x = x = piece_x;
    }
  }
  return handed;
}

// ============================================================================
// The cache
// ============================================================================

std::size_t TextLayouts::KeyHash::operator()(const Key& key) const {
  std::uint64_t h = key.digest;
  h ^= (static_cast<std::uint64_t>(key.length) + P5) * P1;
  h ^= std::bit_cast<std::uint32_t>(key.pixel_size) * P2;
  h ^= static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(key.wrap_width)) << 17;
  h ^= reinterpret_cast<std::uintptr_t>(key.font) * P3;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

const TextLayout& TextLayouts::get(std::string_view text, const ImFont& font, float pixel_size,
                                   float wrap_width) {
  return get(text, text_digest(text), font, pixel_size, wrap_width);
}

const TextLayout& TextLayouts::get(std::string_view text, std::uint64_t digest, const ImFont& font,
                                   float pixel_size, float wrap_width) {
  // A digest that is not the text's would draw it with another text's lines.
  assert(digest == text_digest(text));
  const Key key{digest, text.size(), &font, pixel_size, wrap_width > 0.0f ? wrap_width : 0.0f};
  auto [it, inserted] = entries_.try_emplace(key);
  if (inserted) {
    it->second.layout = lay_out_text(text, font, pixel_size, key.wrap_width);
    ++computed_;
  }
  it->second.last_frame = frame_;
  return it->second.layout;
}

void TextLayouts::end_frame() {
  ++frame_;
  if (frame_ <= KEEP_FRAMES) return;
  std::erase_if(entries_,
                [this](const auto& entry) { return entry.second.last_frame + KEEP_FRAMES < frame_; });
}

}  // namespace lumisk::gui::detail

namespace lumisk::gui {

std::uint64_t text_digest(std::string_view text) {
  return detail::text_digest(text);
}

}  // namespace lumisk::gui
