// The widget layer over Dear ImGui.
//
// Index:
//   - Memory: what the layer keeps between frames for one context
//   - ImUi: one layout region (vertical, row, right-to-left row, grid cells)
//       - placement: how a row positions its items
//       - texts, buttons, fields, combo box, spinner
//       - nested layouts, scroll areas, collapsing sections, grids
//       - painting and geometry
//   - ImFrame: edge panels and the central panel
//   - Layer
//
// ImGui works in pixels; the API speaks logical points. Everything that comes
// in is multiplied by the content scale, everything recorded divided by it.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gui/imgui_layer.hpp"

namespace lumisk::gui {

const Rgb TEXT_COLOUR{200, 200, 200};
const Rgb STRONG_TEXT_COLOUR{255, 255, 255};

namespace detail {

// ============================================================================
// Memory
// ============================================================================

// A wrapped label's size depends on its text, its font and the width it wraps
// at; a label out of view needs nothing but that size, and measuring the text
// again is most of its cost (a full event log is mostly out of view). Sizes
// are kept per window in drawing order: the n-th wrapped label of a window is
// checked against what the n-th one was in the frame before.
struct KnownText {
  std::size_t hash = 0;  // of the text's bytes
  std::size_t length = 0;
  const ImFont* font = nullptr;
  float font_scale = 1.0f;
  float wrap_width = 0.0f;
  ImVec2 size{};

  bool same_text(const KnownText& other) const {
    return hash == other.hash && length == other.length && font == other.font &&
           font_scale == other.font_scale && wrap_width == other.wrap_width;
  }
};

struct WindowTexts {
  std::vector<KnownText> known;
  std::size_t next = 0;    // the place of the window's next wrapped label in this frame
  std::uint64_t used = 0;  // the frame that last drew into the window
};

// A window that draws no wrapped label for this many frames forgets its sizes.
constexpr std::uint64_t TEXT_SIZE_LIFETIME = 64;

struct Layer::Memory {
  float scale = 1.0f;
  FontSet fonts;
  bool recording = true;
  std::vector<DrawnItem> items;
  std::optional<std::chrono::milliseconds> repaint;
  std::unordered_map<std::string, float> panel_sizes;  // pixels, by panel id
  std::unordered_map<ImGuiID, ImVec2> content_sizes;   // scroll areas' content, last frame
  std::unordered_map<ImGuiID, bool> open_states;       // collapsing sections, by key alone
  std::unordered_map<ImGuiID, float> row_heights;      // tallest item of a row, last frame
  std::unordered_map<ImGuiID, ImVec2> layout_sizes;    // nested layouts, last frame

  // Wrapped labels, by window; `texts` is the current window's.
  std::unordered_map<ImGuiID, WindowTexts> window_texts;
  ImGuiWindow* texts_window = nullptr;
  WindowTexts* texts = nullptr;
  std::uint64_t frame = 0;

  // The wrapped labels of the current window.
  WindowTexts& current_texts() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window != texts_window) {
      texts = &window_texts[window->ID];
      texts_window = window;
      if (texts->used != frame) {
        texts->used = frame;
        texts->next = 0;
      }
    }
    return *texts;
  }

  void record(DrawnItem item) {
    if (recording) items.push_back(std::move(item));
  }
};

namespace {

using Memory = Layer::Memory;

ImU32 to_u32(Rgb c) {
  return IM_COL32(c.r, c.g, c.b, 255);
}

ImVec4 to_vec4(Rgb c, float lift = 0.0f) {
  auto channel = [lift](std::uint8_t v) { return std::min(1.0f, v / 255.0f + lift); };
  return ImVec4(channel(c.r), channel(c.g), channel(c.b), 1.0f);
}

bool items_enabled() {
  return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
}

// Moves the cursor without making the move count as content (ImGui's
// SetCursorScreenPos would stretch the measured content to the new position).
void move_cursor(ImVec2 pos) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImVec2 keep = window->DC.CursorMaxPos;
  ImGui::SetCursorScreenPos(pos);
  window->DC.CursorMaxPos = keep;
}

class ImUi final : public Ui {
 public:
  ImUi(Memory& memory, LayoutKind kind, bool grid = false) : m_(memory), kind_(kind), grid_(grid) {}

  // ==========================================================================
  // Texts, buttons, fields
  // ==========================================================================

  void label(std::string_view text, const TextStyle& style) override {
    float size = style.size.value_or(style.small ? SMALL_SIZE : style.monospace ? MONOSPACE_SIZE : BODY_SIZE);
    Rgb colour = style.colour.value_or(style.strong ? STRONG_TEXT_COLOUR : TEXT_COLOUR);
    text_item(ItemKind::Label, text, size, style.monospace, colour, style.strong);
  }

  void heading(std::string_view text) override {
    text_item(ItemKind::Heading, text, HEADING_SIZE, false, TEXT_COLOUR, false);
  }

  void separator() override {
    float s = m_.scale;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    DrawnItem item{.kind = ItemKind::Separator, .size = SEPARATOR_SPACE};
    if (kind_ == LayoutKind::Vertical) {
      if (grid_) next_cell();
      ImVec2 p = ImGui::GetCursorScreenPos();
      float width = ImGui::GetContentRegionAvail().x;
      ImGui::Dummy(ImVec2(0.0f, SEPARATOR_SPACE * s));
      float y = std::floor(p.y + SEPARATOR_SPACE * s / 2.0f);
      window->DrawList->AddLine(ImVec2(p.x, y), ImVec2(p.x + width, y), colour, std::max(1.0f, s));
      after_vertical();
      item.pos = points(p);
      item.extent = {width / s, SEPARATOR_SPACE};
    } else {
      ImVec2 size(SEPARATOR_SPACE * s, row_height_);
      place(size);
      ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(size);
      float x = std::floor(p.x + size.x / 2.0f);
      window->DrawList->AddLine(ImVec2(x, p.y), ImVec2(x, p.y + size.y), colour, std::max(1.0f, s));
      placed();
      item.pos = points(p);
      item.extent = {SEPARATOR_SPACE, size.y / s};
    }
    record(std::move(item));
  }

  void space(float amount) override {
    float px = amount * m_.scale;
    DrawnItem item{.kind = ItemKind::Space, .size = amount};
    if (kind_ == LayoutKind::Horizontal) {
      item.pos = points(ImVec2(next_x_, row_top_));
      item.extent = {amount, 0.0f};
      next_x_ += px;
    } else if (kind_ == LayoutKind::RightToLeft) {
      right_x_ -= px;
      item.pos = points(ImVec2(right_x_, row_top_));
      item.extent = {amount, 0.0f};
    } else if (grid_) {
      next_cell();
      item.pos = points(ImGui::GetCursorScreenPos());
      ImGui::Dummy(ImVec2(0.0f, px));
      item.extent = {0.0f, amount};
    } else {
      ImVec2 p = ImGui::GetCursorScreenPos();
      item.pos = points(p);
      item.extent = {0.0f, amount};
      ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + px));  // a space is content: it counts
    }
    record(std::move(item));
  }

  bool button(std::string_view text, const ButtonStyle& style) override {
    ImGui::PushFont(m_.fonts.body());
    int pushed = 0;
    if (style.fill) {
      ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(*style.fill));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(*style.fill, 0.08f));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(*style.fill, 0.16f));
      pushed += 3;
    }
    if (style.text_colour) {
      ImGui::PushStyleColor(ImGuiCol_Text, to_u32(*style.text_colour));
      ++pushed;
    }
    std::string owned(text);
    ImVec2 text_size = ImGui::CalcTextSize(owned.c_str());
    const ImGuiStyle& st = ImGui::GetStyle();
    place(ImVec2(text_size.x + st.FramePadding.x * 2, text_size.y + st.FramePadding.y * 2));
    bool enabled = items_enabled();
    bool clicked = ImGui::Button(owned.c_str());
    ImGui::PopStyleColor(pushed);
    ImGui::PopFont();
    placed();
    record_last(DrawnItem{.kind = ItemKind::Button,
                          .text = owned,
                          .colour = style.text_colour.value_or(TEXT_COLOUR),
                          .size = BODY_SIZE,
                          .fill = style.fill});
    return clicked && enabled;
  }

  TextFieldResponse text_field(std::string_view id, std::string& text, std::string_view hint,
                               float width) override {
    ImGui::PushFont(m_.fonts.body());
    float px = width * m_.scale;
    place(ImVec2(px, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(px);
    std::string label = "##" + std::string(id);
    std::string hint_text(hint);
    TextFieldResponse response;
    response.changed = ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), &text);
    response.lost_focus = ImGui::IsItemDeactivated();
    response.has_focus = ImGui::IsItemActive();
    ImGui::PopFont();
    placed();
    record_last(DrawnItem{.kind = ItemKind::TextField,
                          .text = hint_text,
                          .colour = TEXT_COLOUR,
                          .size = BODY_SIZE,
                          .selected = response.has_focus,
                          .id = std::string(id),
                          .value = text});
    return response;
  }

  void combo_box(std::string_view id, std::string_view closed_text, float width, const Body& menu) override {
    ImGui::PushFont(m_.fonts.body());
    float px = width * m_.scale;
    ImVec2 size(px, ImGui::GetFrameHeight());
    place(size);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::SetNextItemWidth(px);
    std::string label = "##" + std::string(id);
    std::string shown(closed_text);
    bool enabled = items_enabled();
    bool open = ImGui::BeginCombo(label.c_str(), shown.c_str());
    // While open, the current window is the list's popup: the combo's own
    // rectangle is the one computed above, and the layout advances past it
    // once the popup is closed again.
    ImRect rect(p, ImVec2(p.x + size.x, p.y + size.y));
    record(DrawnItem{.kind = ItemKind::ComboBox,
                     .text = shown,
                     .colour = TEXT_COLOUR,
                     .size = BODY_SIZE,
                     .enabled = enabled,
                     .selected = open,
                     .layout = kind_,
                     .pos = points(p),
                     .extent = points(size),
                     .id = std::string(id)});
    if (open) {
      ImUi list(m_, LayoutKind::Vertical);
      menu(list);
      ImGui::EndCombo();
    }
    placed(&rect);
    ImGui::PopFont();
  }

  bool selectable(std::string_view text, bool selected) override {
    ImGui::PushFont(m_.fonts.body());
    std::string owned(text);
    place(ImGui::CalcTextSize(owned.c_str()));
    bool enabled = items_enabled();
    bool clicked = ImGui::Selectable(owned.c_str(), selected);
    ImGui::PopFont();
    placed();
    record_last(DrawnItem{.kind = ItemKind::Selectable,
                          .text = owned,
                          .colour = TEXT_COLOUR,
                          .size = BODY_SIZE,
                          .selected = selected});
    return clicked && enabled;
  }

  void spinner() override {
    float s = m_.scale;
    float side = INTERACTIVE_HEIGHT * s;
    place(ImVec2(side, side));
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(side, side));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 centre(p.x + side / 2, p.y + side / 2);
    float radius = side / 2 - 2.0f * s;
    float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    draw->PathArcTo(centre, radius, start, start + 4.2f, 24);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f * s);
    placed();
    record_last(DrawnItem{.kind = ItemKind::Spinner, .colour = TEXT_COLOUR, .size = INTERACTIVE_HEIGHT});
  }

  // ==========================================================================
  // Layouts
  // ==========================================================================

  void horizontal(const Body& body) override { row(LayoutKind::Horizontal, body, nullptr); }
  void right_to_left(const Body& body) override { row(LayoutKind::RightToLeft, body, nullptr); }

  void vertical(const Body& body) override {
    ImGuiID key = child_key();
    auto remembered = m_.layout_sizes.find(key);
    place(remembered != m_.layout_sizes.end() ? remembered->second : ImVec2(0, row_height_));
    ImGui::BeginGroup();
    ImUi inner(m_, LayoutKind::Vertical);
    inner.scope_ = key;
    body(inner);
    ImGui::EndGroup();
    m_.layout_sizes[key] = ImGui::GetItemRectSize();
    placed();
  }

  void enabled_scope(bool enabled, const Body& body) override {
    ImGui::BeginDisabled(!enabled);
    body(*this);
    ImGui::EndDisabled();
  }

  void scroll_area(const ScrollAreaOptions& options, const Body& body) override {
    float s = m_.scale;
    const ImGuiStyle& st = ImGui::GetStyle();
    ImGuiID key = ImGui::GetID(options.id.c_str());
    ImVec2 avail = ImGui::GetContentRegionAvail();
    if (kind_ == LayoutKind::Horizontal) avail.x = right_limit_ - next_x_;
    if (kind_ == LayoutKind::RightToLeft) avail.x = right_x_ - left_limit_;
    float min_side = MIN_SCROLLED_SIZE * s;
    float max_height = options.max_height ? *options.max_height * s : FLT_MAX;

    auto known = m_.content_sizes.find(key);
    bool have_content = known != m_.content_sizes.end();
    ImVec2 content = have_content ? known->second : ImVec2(avail.x, std::min(avail.y, max_height));

    float height =
        options.auto_shrink_height ? std::min(content.y, max_height) : std::min(avail.y, max_height);
    height = std::max(height, std::min(min_side, options.auto_shrink_height ? content.y : min_side));
    bool vertical_bar = content.y > height + 0.5f;
    float content_width = content.x + (vertical_bar ? st.ScrollbarSize : 0.0f);
    float width = 0;
    if (options.horizontal_scroll) {
      width = options.auto_shrink_width ? std::min(content_width, avail.x) : avail.x;
      width = std::max(width, std::min(min_side, content_width));
    } else {
      // Without horizontal scrolling the area shows its whole width.
      width = options.auto_shrink_width ? content_width : std::max(avail.x, content_width);
    }
    width = std::max(width, 1.0f);
    height = std::max(height, 1.0f);

    ImVec2 size(width, height);
    place(size);
    ImVec2 p = ImGui::GetCursorScreenPos();
    record(DrawnItem{.kind = ItemKind::ScrollAreaBegin,
                     .text = options.id,
                     .max_height = options.max_height,
                     .layout = kind_,
                     .pos = points(p),
                     .extent = points(size)});
    ImGuiWindowFlags flags = options.horizontal_scroll ? ImGuiWindowFlags_HorizontalScrollbar : 0;
    // A shrinking area still offers its content the whole available width and
    // shrinks to what the content used: a right-to-left row inside it reaches
    // the region's right edge instead of last frame's content edge.
    ImVec2 offered = size;
    if (!options.horizontal_scroll && options.auto_shrink_width && kind_ == LayoutKind::Vertical)
      offered.x = std::max(size.x, avail.x);
    ImGui::BeginChild(options.id.c_str(), offered, false, flags);
    bool at_end = !have_content || ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    ImUi inner(m_, LayoutKind::Vertical);
    body(inner);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImVec2 measured(window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x,
                    window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
    if (options.stick_to_bottom && at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    m_.content_sizes[key] = measured;
    if (!options.horizontal_scroll) {
      // The area will show its whole width from the next frame on; the
      // enclosing region learns that width now, so an edge panel around it
      // grows in the next frame, not one frame later.
      ImGuiWindow* parent = ImGui::GetCurrentWindow();
      float full = p.x + measured.x + (vertical_bar ? st.ScrollbarSize : 0.0f);
      parent->DC.CursorMaxPos.x = std::max(parent->DC.CursorMaxPos.x, full);
    }
    placed();
    record(DrawnItem{.kind = ItemKind::ScrollAreaEnd, .text = options.id, .layout = kind_});
  }

  void collapsing(std::string_view id_source, bool default_open, const Body& header,
                  const Body& body) override {
    // The key alone makes the id: the same key shares one open state wherever it is drawn.
    ImGuiID id = ImHashStr(id_source.data(), id_source.size(), 0);
    if (id == 0) id = 1;  // an empty key hashes to 0, which the toolkit reserves for "no item"
    bool& open = m_.open_states.try_emplace(id, default_open).first->second;
    std::string key(id_source);
    row(LayoutKind::Horizontal, header, [&](ImUi& header_row) { header_row.toggle(id, key, open); });
    if (open) {
      ImGui::Indent();
      ImUi inner(m_, LayoutKind::Vertical);
      inner.scope_ = id;  // the body's nested layouts are the section's own
      body(inner);
      ImGui::Unindent();
    }
  }

  void grid(const GridOptions& options, const Body& body) override {
    float s = m_.scale;
    ImGuiID key = ImGui::GetID(options.id.c_str());
    auto remembered = m_.layout_sizes.find(key);
    place(remembered != m_.layout_sizes.end() ? remembered->second : ImVec2(0, row_height_));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding,
                        ImVec2(options.spacing.x * s / 2.0f, options.spacing.y * s / 2.0f));
    ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;
    if (options.striped) flags |= ImGuiTableFlags_RowBg;
    ImVec2 p = ImGui::GetCursorScreenPos();
    record(DrawnItem{.kind = ItemKind::GridBegin, .text = options.id, .layout = kind_, .pos = points(p)});
    if (ImGui::BeginTable(options.id.c_str(), std::max(1, options.columns), flags)) {
      ImUi cells(m_, LayoutKind::Vertical, true);
      cells.scope_ = key;
      body(cells);
      ImGui::EndTable();
      m_.layout_sizes[key] = ImGui::GetItemRectSize();
    }
    ImGui::PopStyleVar();
    placed();
    record(DrawnItem{.kind = ItemKind::GridEnd,
                     .text = options.id,
                     .layout = kind_,
                     .pos = points(ImGui::GetItemRectMin()),
                     .extent = points(ImGui::GetItemRectSize())});
  }

  void end_row() override {
    if (!grid_) return;
    row_pending_ = true;
    record(DrawnItem{.kind = ItemKind::GridEndRow, .layout = kind_});
  }

  // ==========================================================================
  // Painting and geometry
  // ==========================================================================

  Vec2 allocate(Vec2 size) override {
    ImVec2 px(size.x * m_.scale, size.y * m_.scale);
    place(px);
    ImGui::Dummy(px);
    placed();
    ImVec2 min = ImGui::GetItemRectMin();
    record_last(DrawnItem{.kind = ItemKind::Allocation});
    return points(ImVec2(min.x + px.x / 2, min.y + px.y / 2));
  }

  void paint_filled_circle(Vec2 centre, float radius, Rgb fill) override {
    float s = m_.scale;
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(centre.x * s, centre.y * s), radius * s, to_u32(fill));
    record(DrawnItem{.kind = ItemKind::FilledCircle,
                     .colour = fill,
                     .size = radius,
                     .layout = kind_,
                     .pos = centre,
                     .extent = {radius * 2, radius * 2}});
  }

  void paint_stroked_circle(Vec2 centre, float radius, float stroke_width, Rgb stroke) override {
    float s = m_.scale;
    ImGui::GetWindowDrawList()->AddCircle(ImVec2(centre.x * s, centre.y * s), radius * s, to_u32(stroke), 0,
                                          stroke_width * s);
    record(DrawnItem{.kind = ItemKind::StrokedCircle,
                     .colour = stroke,
                     .size = radius,
                     .stroke_width = stroke_width,
                     .layout = kind_,
                     .pos = centre,
                     .extent = {radius * 2, radius * 2}});
  }

  Vec2 cursor() const override {
    switch (kind_) {
      case LayoutKind::Horizontal:
        return points(ImVec2(next_x_, row_top_));
      case LayoutKind::RightToLeft:
        return points(ImVec2(right_x_, row_top_));
      case LayoutKind::Vertical:
        break;
    }
    return points(ImGui::GetCursorScreenPos());
  }

  float available_height() const override {
    return std::max(0.0f, ImGui::GetContentRegionAvail().y) / m_.scale;
  }

  float available_width() const override {
    switch (kind_) {
      case LayoutKind::Horizontal:
        return std::max(0.0f, right_limit_ - next_x_) / m_.scale;
      case LayoutKind::RightToLeft:
        return std::max(0.0f, right_x_ - left_limit_) / m_.scale;
      case LayoutKind::Vertical:
        break;
    }
    return std::max(0.0f, ImGui::GetContentRegionAvail().x) / m_.scale;
  }

 private:
  // ==========================================================================
  // Placement
  // ==========================================================================

  Vec2 points(ImVec2 v) const { return {v.x / m_.scale, v.y / m_.scale}; }

  void next_cell() {
    if (row_pending_) {
      ImGui::TableNextRow();
      row_pending_ = false;
    }
    ImGui::TableNextColumn();
  }

  // Puts the cursor where the next item of `size` pixels goes.
  void place(ImVec2 size) {
    switch (kind_) {
      case LayoutKind::Vertical:
        if (grid_) next_cell();
        return;
      case LayoutKind::Horizontal:
        move_cursor(ImVec2(next_x_, centred_top(size.y)));
        return;
      case LayoutKind::RightToLeft:
        move_cursor(ImVec2(right_x_ - size.x, centred_top(size.y)));
        return;
    }
  }

  float centred_top(float height) const { return row_top_ + std::max(0.0f, (row_height_ - height) / 2.0f); }

  // Advances past the item just drawn (ImGui's last item, or `rect`).
  void placed(const ImRect* rect = nullptr) {
    ImRect r = rect != nullptr ? *rect : ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    switch (kind_) {
      case LayoutKind::Vertical:
        if (!grid_) after_vertical(&r);
        return;
      case LayoutKind::Horizontal:
        next_x_ = r.Max.x + spacing;
        tallest_ = std::max(tallest_, r.GetHeight());
        return;
      case LayoutKind::RightToLeft:
        right_x_ = r.Min.x - spacing;
        tallest_ = std::max(tallest_, r.GetHeight());
        return;
    }
  }

  // ImGui rounds the cursor down to whole pixels after each item; the layer
  // keeps the exact item spacing below the item instead.
  void after_vertical(const ImRect* rect = nullptr) {
    ImRect r = rect != nullptr ? *rect : ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImVec2 p = ImGui::GetCursorScreenPos();
    move_cursor(ImVec2(p.x, r.Max.y + ImGui::GetStyle().ItemSpacing.y));
  }

  void record(DrawnItem item) {
    item.enabled = item.enabled && items_enabled();
    item.layout = kind_;
    m_.record(std::move(item));
  }

  // Records `item` with the last ImGui item's rectangle.
  void record_last(DrawnItem item) {
    item.pos = points(ImGui::GetItemRectMin());
    item.extent = points(ImGui::GetItemRectSize());
    record(std::move(item));
  }

  void text_item(ItemKind kind, std::string_view text, float size, bool monospace, Rgb colour, bool strong) {
    FontChoice font = m_.fonts.pick(size, monospace);
    bool wrap = kind_ == LayoutKind::Vertical && !grid_;
    KnownText* known = nullptr;
    if (!(wrap && lay_out_unseen_text(text, font, known))) {
      ImGui::PushFont(font.font);
      if (font.scale != 1.0f) ImGui::SetWindowFontScale(font.scale);
      ImGui::PushStyleColor(ImGuiCol_Text, to_u32(colour));
      const char* begin = text.data();
      const char* end = text.data() + text.size();
      if (wrap) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(begin, end);
        ImGui::PopTextWrapPos();
        known->size = ImGui::GetItemRectSize();
      } else {
        place(ImGui::CalcTextSize(begin, end));
        ImGui::TextUnformatted(begin, end);
      }
      ImGui::PopStyleColor();
      if (font.scale != 1.0f) ImGui::SetWindowFontScale(1.0f);
      ImGui::PopFont();
    }
    if (wrap) {
      after_vertical();
    } else {
      placed();
    }
    if (!m_.recording) return;  // spares a copy of every text
    record_last(DrawnItem{.kind = kind,
                          .text = std::string(text),
                          .colour = colour,
                          .size = size,
                          .monospace = monospace,
                          .strong = strong});
  }

  // A wrapped label whose size is known from the frame before and that lies
  // wholly outside the window's clip rectangle takes its place as ImGui's own
  // clipped text does (ItemSize, then ItemAdd, which draws nothing). False
  // when the label must be drawn; `known` then points to where its size goes.
  bool lay_out_unseen_text(std::string_view text, const FontChoice& font, KnownText*& known) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    KnownText now{.hash = std::hash<std::string_view>()(text),
                  .length = text.size(),
                  .font = font.font,
                  .font_scale = font.scale,
                  .wrap_width = ImGui::CalcWrapWidthForPos(window->DC.CursorPos, 0.0f)};
    WindowTexts& texts = m_.current_texts();
    std::size_t place = texts.next++;
    if (place >= texts.known.size()) texts.known.resize(place + 1);
    known = &texts.known[place];
    if (!known->same_text(now)) {
      *known = now;
      return false;
    }
    ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    ImVec2 size = known->size;
    ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    if (bb.Overlaps(window->ClipRect)) return false;
    ImGui::ItemSize(size, 0.0f);
    ImGui::ItemAdd(bb, 0);
    return true;
  }

  // A key for a nested layout that stays the same while the layout does.
  // Nested layouts mix in their own key, so the first child of a row and the
  // first child of that row's enclosing region never share remembered sizes.
  ImGuiID child_key() {
    int n = ++children_ + 0x4c000000;
    if (scope_ == 0) return ImGui::GetCurrentWindow()->GetID(n);
    return ImHashData(&n, sizeof n, scope_);
  }

  // A horizontal or right-to-left row; `first` draws before the body (the toggle).
  void row(LayoutKind kind, const Body& body, const std::function<void(ImUi&)>& first) {
    ImGuiID key = child_key();
    float s = m_.scale;
    auto remembered_height = m_.row_heights.find(key);
    float line = std::max(INTERACTIVE_HEIGHT * s,
                          remembered_height != m_.row_heights.end() ? remembered_height->second : 0.0f);
    auto remembered = m_.layout_sizes.find(key);
    ImVec2 estimate = remembered != m_.layout_sizes.end() ? remembered->second : ImVec2(0, line);
    float right_edge = kind_ == LayoutKind::Horizontal    ? right_limit_
                       : kind_ == LayoutKind::RightToLeft ? right_x_
                                                          : ImGui::GetContentRegionMaxAbs().x;
    if (kind == LayoutKind::RightToLeft) {
      // It fills the rest of the row: as wide as what is left.
      float left = kind_ == LayoutKind::Horizontal    ? next_x_
                   : kind_ == LayoutKind::RightToLeft ? left_limit_
                                                      : ImGui::GetCursorScreenPos().x;
      estimate.x = right_edge - left;
    }
    place(estimate);
    ImVec2 p = ImGui::GetCursorScreenPos();
    if (kind_ == LayoutKind::RightToLeft && kind == LayoutKind::RightToLeft) p.x = left_limit_;
    DrawnItem begin{.kind = ItemKind::RowBegin, .pos = points(p)};
    begin.enabled = items_enabled();
    begin.layout = kind;  // a row's own record names the row's kind
    m_.record(std::move(begin));

    ImGui::BeginGroup();
    ImUi inner(m_, kind);
    inner.scope_ = key;
    inner.row_top_ = p.y;
    inner.row_height_ = line;
    inner.next_x_ = p.x;
    inner.right_limit_ = right_edge;
    inner.left_limit_ = p.x;
    inner.right_x_ = right_edge;
    if (first) first(inner);
    body(inner);
    // The row is at least one interactive line high; a right-to-left row reaches the right edge.
    move_cursor(p);
    ImGui::Dummy(ImVec2(kind == LayoutKind::RightToLeft ? right_edge - p.x : 0.0f, line));
    ImGui::EndGroup();
    m_.row_heights[key] = inner.tallest_;
    m_.layout_sizes[key] = ImGui::GetItemRectSize();
    placed();
    record(DrawnItem{.kind = ItemKind::RowEnd,
                     .layout = kind_,
                     .pos = points(ImGui::GetItemRectMin()),
                     .extent = points(ImGui::GetItemRectSize())});
  }

  // The toggle button of a collapsing section: the glyph follows it directly.
  void toggle(ImGuiID id, const std::string& key, bool& open) {
    ImGui::PushFont(m_.fonts.body());
    float font = ImGui::GetFontSize();
    ImVec2 size(font, ImGui::GetFrameHeight());
    place(size);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImRect bb(p, ImVec2(p.x + size.x, p.y + size.y));
    ImGui::ItemSize(size);
    bool enabled = items_enabled();
    if (ImGui::ItemAdd(bb, id)) {
      bool hovered = false, held = false;
      if (ImGui::ButtonBehavior(bb, id, &hovered, &held) && enabled) open = !open;
      ImU32 colour = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
      ImGui::RenderArrow(ImGui::GetWindowDrawList(), ImVec2(p.x, p.y + (size.y - font) / 2.0f), colour,
                         open ? ImGuiDir_Down : ImGuiDir_Right, 0.8f);
    }
    ImGui::PopFont();
    placed(&bb);
    next_x_ -= ImGui::GetStyle().ItemSpacing.x;  // no spacing after the toggle
    record(DrawnItem{.kind = ItemKind::CollapsingHeader,
                     .text = key,
                     .colour = TEXT_COLOUR,
                     .size = BODY_SIZE,
                     .enabled = enabled,
                     .selected = open,
                     .pos = points(p),
                     .extent = points(size),
                     .id = key});
  }

  Memory& m_;
  LayoutKind kind_;
  bool grid_ = false;
  bool row_pending_ = true;  // grids: the next cell starts a new row
  int children_ = 0;
  ImGuiID scope_ = 0;  // the enclosing nested layout's key; 0 at a window's top
  // Rows only (pixels).
  float row_top_ = 0, row_height_ = 0, next_x_ = 0, right_limit_ = 0, left_limit_ = 0, right_x_ = 0;
  float tallest_ = 0;
};

// ============================================================================
// ImFrame
// ============================================================================

enum class Side { Top, Bottom, Right };

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;

class ImFrame final : public Frame {
 public:
  explicit ImFrame(Memory& memory) : m_(memory) {
    ImVec2 display = ImGui::GetIO().DisplaySize;
    remaining_ = ImRect(ImVec2(0, 0), display);
  }

  void top_panel(const EdgePanelOptions& options, const Ui::Body& body) override {
    edge(Side::Top, options, body);
  }
  void bottom_panel(const EdgePanelOptions& options, const Ui::Body& body) override {
    edge(Side::Bottom, options, body);
  }
  void right_panel(const EdgePanelOptions& options, const Ui::Body& body) override {
    edge(Side::Right, options, body);
  }

  void central_panel(const Ui::Body& body) override {
    ImRect rect = remaining_;
    open_window("##central_panel", rect);
    m_.record(DrawnItem{.kind = ItemKind::PanelBegin,
                        .text = std::string(CENTRAL_PANEL_ID),
                        .pos = points(rect.Min),
                        .extent = points(rect.GetSize())});
    ImUi ui(m_, LayoutKind::Vertical);
    body(ui);
    ImGui::End();
    m_.record(DrawnItem{.kind = ItemKind::PanelEnd, .text = std::string(CENTRAL_PANEL_ID)});
    remaining_ = ImRect(rect.Max, rect.Max);
  }

  bool enter_pressed() const override {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true);
  }

  void request_repaint_after(std::chrono::milliseconds delay) override {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    if (!m_.repaint || delay < *m_.repaint) m_.repaint = delay;
  }

 private:
  Vec2 points(ImVec2 v) const { return {v.x / m_.scale, v.y / m_.scale}; }

  void open_window(const std::string& name, const ImRect& rect) {
    ImGui::SetNextWindowPos(rect.Min);
    ImGui::SetNextWindowSize(rect.GetSize());
    ImGui::Begin(name.c_str(), nullptr, PANEL_FLAGS);
  }

  void edge(Side side, const EdgePanelOptions& options, const Ui::Body& body) {
    float s = m_.scale;
    bool across = side == Side::Right;  // the panel's size is a width
    float room = across ? remaining_.GetWidth() : remaining_.GetHeight();
    float min_px = options.min_size * s;
    auto known = m_.panel_sizes.find(options.id);
    float size = known != m_.panel_sizes.end() ? known->second
                 : options.default_size        ? *options.default_size * s
                                               : min_px;
    std::string name = "##panel_" + options.id;
    ImGuiID handle = ImHashStr((name + "_resize").c_str());
    ImGuiContext& g = *GImGui;
    if (options.resizable && g.ActiveId == handle && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      ImVec2 mouse = g.IO.MousePos;
      switch (side) {
        case Side::Top:
          size = mouse.y - remaining_.Min.y;
          break;
        case Side::Bottom:
          size = remaining_.Max.y - mouse.y;
          break;
        case Side::Right:
          size = remaining_.Max.x - mouse.x;
          break;
      }
    }
    size = std::min(std::max(size, min_px), std::max(room, 0.0f));

    ImRect rect = remaining_;
    switch (side) {
      case Side::Top:
        rect.Max.y = rect.Min.y + size;
        remaining_.Min.y = rect.Max.y;
        break;
      case Side::Bottom:
        rect.Min.y = rect.Max.y - size;
        remaining_.Max.y = rect.Min.y;
        break;
      case Side::Right:
        rect.Min.x = rect.Max.x - size;
        remaining_.Max.x = rect.Min.x;
        break;
    }

    open_window(name, rect);
    m_.record(DrawnItem{.kind = ItemKind::PanelBegin,
                        .text = options.id,
                        .pos = points(rect.Min),
                        .extent = points(rect.GetSize())});
    ImUi ui(m_, LayoutKind::Vertical);
    body(ui);

    // What the content took this frame is the panel's size from the next frame on.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    float content = across ? window->DC.CursorMaxPos.x + padding.x - window->Pos.x
                           : window->DC.CursorMaxPos.y + padding.y - window->Pos.y;

    ImRect edge_line = inner_edge(side, rect);
    ImGui::PushClipRect(rect.Min, rect.Max, false);
    if (options.resizable) {
      float grip = 3.0f * s;
      ImRect grip_rect = edge_line;
      grip_rect.Expand(across ? ImVec2(grip, 0) : ImVec2(0, grip));
      grip_rect.ClipWith(rect);
      ImGui::ItemSize(ImVec2(0, 0));
      ImGui::KeepAliveID(handle);  // a drag outlives the frames in which the grip moves
      if (ImGui::ItemAdd(grip_rect, handle)) {
        bool hovered = false, held = false;
        ImGui::ButtonBehavior(grip_rect, handle, &hovered, &held);
        if (hovered || held)
          ImGui::SetMouseCursor(across ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
      }
    }
    if (options.separator_line) {
      window->DrawList->AddLine(edge_line.Min, edge_line.Max, ImGui::GetColorU32(ImGuiCol_Separator),
                                std::max(1.0f, s));
    }
    ImGui::PopClipRect();
    ImGui::End();
    m_.record(DrawnItem{.kind = ItemKind::PanelEnd, .text = options.id});
    m_.panel_sizes[options.id] = std::max(size, content);
  }

  static ImRect inner_edge(Side side, const ImRect& rect) {
    switch (side) {
      case Side::Top:
        return ImRect(ImVec2(rect.Min.x, rect.Max.y - 1), ImVec2(rect.Max.x, rect.Max.y - 1));
      case Side::Bottom:
        return ImRect(rect.Min, ImVec2(rect.Max.x, rect.Min.y));
      case Side::Right:
        return ImRect(rect.Min, ImVec2(rect.Min.x, rect.Max.y));
    }
    return rect;
  }

  Memory& m_;
  ImRect remaining_;
};

}  // namespace

// ============================================================================
// Layer
// ============================================================================

Layer::Layer(float content_scale) : memory_(std::make_unique<Memory>()) {
  memory_->scale = content_scale;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is kept between runs
  io.LogFilename = nullptr;
  io.Fonts->Clear();
  memory_->fonts.add_to(*io.Fonts, content_scale);
  io.FontDefault = memory_->fonts.body();
  apply_style(ImGui::GetStyle(), content_scale);
}

Layer::~Layer() = default;

float Layer::content_scale() const {
  return memory_->scale;
}

void Layer::set_recording(bool on) {
  memory_->recording = on;
}

void Layer::draw(const std::function<void(Frame&)>& body) {
  memory_->items.clear();
  memory_->repaint.reset();
  const std::uint64_t number = ++memory_->frame;
  memory_->texts_window = nullptr;
  std::erase_if(memory_->window_texts,
                [number](const auto& entry) { return entry.second.used + TEXT_SIZE_LIFETIME < number; });
  ImFrame frame(*memory_);
  body(frame);
}

const std::vector<DrawnItem>& Layer::items() const {
  return memory_->items;
}

std::optional<std::chrono::milliseconds> Layer::repaint_request() const {
  return memory_->repaint;
}

}  // namespace detail
}  // namespace lumisk::gui
