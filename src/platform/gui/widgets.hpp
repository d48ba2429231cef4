// The widget layer: the only way panels draw. It mirrors the vocabulary of the
// interface (labels with size, colour, monospace and strong styles, headings,
// separators, spaces, rows, right-to-left rows, edge panels that remember their
// size and grow to their content from the next frame, a central panel, scroll
// areas, collapsible sections, grids, a spinner, a circle painter) over Dear
// ImGui, establishes the toolkit defaults those panels rely on, and can record
// what it drew so that panel tests run headless and assert on what a user sees.
//
// Sizes and positions are logical points; the layer scales them by the
// monitor's content scale. Colours are RGB at full opacity.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumisk::gui {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

// ---- Toolkit defaults ------------------------------------------------------
inline constexpr float BODY_SIZE = 12.5f;       // proportional label without a size
inline constexpr float MONOSPACE_SIZE = 12.0f;  // monospace label without a size
inline constexpr float HEADING_SIZE = 18.0f;
inline constexpr float SMALL_SIZE = 9.0f;
inline constexpr float ITEM_SPACING_X = 8.0f;
inline constexpr float ITEM_SPACING_Y = 3.0f;
inline constexpr float SEPARATOR_SPACE = 6.0f;
inline constexpr float INTERACTIVE_HEIGHT = 18.0f;
inline constexpr float MIN_SCROLLED_SIZE = 64.0f;
// The normal text colour and the strong text colour (strong changes only the colour).
extern const Rgb TEXT_COLOUR;
extern const Rgb STRONG_TEXT_COLOUR;

struct TextStyle {
  std::optional<float> size{};  // default: BODY_SIZE, or MONOSPACE_SIZE when monospace
  std::optional<Rgb> colour{};  // default: TEXT_COLOUR, or STRONG_TEXT_COLOUR when strong
  bool monospace = false;
  bool strong = false;
  bool small = false;  // the small text style (SMALL_SIZE)
};

// A text together with its text_digest, taken once by the text's owner when
// the text was made. A label drawn from it finds its layout without reading
// the text again, which matters for a reply of 10 MiB drawn every frame. The
// owner vouches for the digest: it must be text_digest(text) of these bytes.
struct DigestedText {
  std::string_view text{};
  std::uint64_t digest = 0;
};

// A 64-bit digest of a text; equal texts have equal digests.
std::uint64_t text_digest(std::string_view text);

inline DigestedText digested(std::string_view text) {
  return {text, text_digest(text)};
}

struct ButtonStyle {
  std::optional<Rgb> fill{};
  std::optional<Rgb> text_colour{};
};

struct ScrollAreaOptions {
  std::string id{};                   // fixed, distinct from every other scroll area
  std::optional<float> max_height{};  // none: no maximum
  bool auto_shrink_width = true;      // width follows the content
  bool auto_shrink_height = true;     // height follows the content (up to max_height)
  bool stick_to_bottom = false;       // starts at the end and follows new content while at the end
  bool horizontal_scroll = false;     // vertical scrolling only unless set
};

struct EdgePanelOptions {
  std::string id{};
  std::optional<float> default_size{};  // height (top/bottom) or width (side); none: follows content
  float min_size = 20.0f;
  bool resizable = false;
  bool separator_line = true;  // the toolkit's line on the panel's inner edge
};

struct GridOptions {
  std::string id{};
  int columns = 2;
  Vec2 spacing{14.0f, 3.0f};
  bool striped = false;
};

struct TextFieldResponse {
  bool changed = false;
  bool lost_focus = false;  // the field gave up keyboard focus in this frame
  bool has_focus = false;
};

// ---- What the layer records --------------------------------------------------
enum class ItemKind {
  Label,
  Heading,
  Button,
  Separator,
  Space,
  TextField,
  ComboBox,
  Selectable,
  Spinner,
  FilledCircle,
  StrokedCircle,
  Allocation,  // space reserved without interaction (the RX indicator's area)
  CollapsingHeader,
  GridBegin,
  GridEndRow,
  GridEnd,
  ScrollAreaBegin,
  ScrollAreaEnd,
  PanelBegin,
  PanelEnd,
  RowBegin,  // horizontal or right-to-left layout
  RowEnd,
};

enum class LayoutKind { Vertical, Horizontal, RightToLeft };

struct DrawnItem {
  ItemKind kind = ItemKind::Label;
  std::string text{};  // label/heading/button/hint/combo text; id for containers
  Rgb colour{};        // text colour, or stroke/fill colour for circles
  float size = 0;      // font size in points, space amount, circle radius
  bool monospace = false;
  bool strong = false;
  bool enabled = true;
  bool selected = false;                     // Selectable; CollapsingHeader: open
  std::optional<Rgb> fill{};                 // Button fill
  float stroke_width = 0;                    // StrokedCircle
  std::optional<float> max_height{};         // ScrollAreaBegin
  LayoutKind layout = LayoutKind::Vertical;  // the layout the item was placed in; RowBegin: the row's kind
  Vec2 pos{};     // top-left corner, window coordinates in points (circles: centre)
  Vec2 extent{};  // width and height in points; ScrollAreaEnd: the content's size
  // Labels and headings: the part of the item inside its clip rectangle, the
  // only part that reaches the screen; a zero extent when none does.
  // ScrollAreaBegin: the region its content is shown in (inside its scroll bar).
  Vec2 visible_pos{};
  Vec2 visible_extent{};
  float scroll_offset = 0;  // ScrollAreaBegin: how far its content is scrolled up, in points
  bool scroll_bar = false;  // ScrollAreaBegin: its vertical scroll bar shows
  std::string id{};         // TextField, ComboBox, CollapsingHeader: the id given
  std::string value{};      // TextField: its content after this frame's editing
};

// The id under which the central panel's records appear (PanelBegin/PanelEnd).
inline constexpr std::string_view CENTRAL_PANEL_ID = "central_panel";

// ---- One frame's drawing region ----------------------------------------------
// A Ui stands for the current layout region; nested layouts are opened with the
// calls that take a body, which is drawn at once into the nested region.
class Ui {
 public:
  using Body = std::function<void(Ui&)>;
  virtual ~Ui() = default;

  // Labels wrap at the available width in a vertical layout and stay on one
  // line in a horizontal or right-to-left layout.
  virtual void label(std::string_view text, const TextStyle& style = {}) = 0;
  // The same label, its layout found by the digest that came with the text.
  virtual void label(const DigestedText& text, const TextStyle& style = {}) { label(text.text, style); }
  virtual void heading(std::string_view text) = 0;
  virtual void separator() = 0;  // vertical line inside a row
  virtual void space(float points) = 0;
  // True when clicked in this frame (never while disabled).
  virtual bool button(std::string_view text, const ButtonStyle& style = {}) = 0;
  virtual TextFieldResponse text_field(std::string_view id, std::string& text, std::string_view hint,
                                       float width) = 0;
  // A combo box whose list (selectables) is drawn by `menu` while open.
  virtual void combo_box(std::string_view id, std::string_view closed_text, float width,
                         const Body& menu) = 0;
  virtual bool selectable(std::string_view text, bool selected) = 0;
  virtual void spinner() = 0;

  // Layouts
  virtual void horizontal(const Body& body) = 0;     // left to right, centred vertically, no wrapping
  virtual void right_to_left(const Body& body) = 0;  // fills the rest of the row, first item at the right end
  virtual void vertical(const Body& body) = 0;       // top-down, aligned left
  virtual void enabled_scope(bool enabled, const Body& body) = 0;
  virtual void scroll_area(const ScrollAreaOptions& options, const Body& body) = 0;
  // The section's open state lives under `id_source` alone (no enclosing id is
  // mixed in); `default_open` is used only the first time the id is seen.
  virtual void collapsing(std::string_view id_source, bool default_open, const Body& header,
                          const Body& body) = 0;
  // Inside a collapsing header: the toggle button's item spacing is 0 there.
  virtual void grid(const GridOptions& options, const Body& body) = 0;
  virtual void end_row() = 0;  // inside a grid

  // Painting and geometry
  virtual Vec2 allocate(Vec2 size) = 0;  // reserves space, no interaction; returns its centre
  virtual void paint_filled_circle(Vec2 centre, float radius, Rgb fill) = 0;  // reserves no space
  virtual void paint_stroked_circle(Vec2 centre, float radius, float stroke_width, Rgb stroke) = 0;
  virtual Vec2 cursor() const = 0;             // top-left of the next item
  virtual float available_height() const = 0;  // still available below the cursor
  virtual float available_width() const = 0;
};

// ---- The frame -----------------------------------------------------------------
class Frame {
 public:
  virtual ~Frame() = default;
  // Edge panels are added in order; each takes its strip from what the earlier
  // ones left, and the central panel takes the rest. An edge panel takes, in
  // each frame, the size its drawn content had in the frame before (within its
  // minimum and the window), starting at its default size.
  virtual void top_panel(const EdgePanelOptions& options, const Ui::Body& body) = 0;
  virtual void bottom_panel(const EdgePanelOptions& options, const Ui::Body& body) = 0;
  virtual void right_panel(const EdgePanelOptions& options, const Ui::Body& body) = 0;
  virtual void central_panel(const Ui::Body& body) = 0;

  // A key-down event of Enter in this frame's input (auto-repeat included, modifiers ignored).
  virtual bool enter_pressed() const = 0;
  // Asks the shell for another frame no later than `delay` from now.
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
};

}  // namespace lumisk::gui
