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
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gui/imgui_internals.hpp"
#include "platform/gui/imgui_layer.hpp"
#include "platform/gui/keyboard.hpp"
#include "platform/gui/text_layout.hpp"

// After ImGui itself, whose types it uses.
#include <imgui_stdlib.h>

namespace lumisk::gui {

const Rgb TEXT_COLOUR{200, 200, 200};
const Rgb STRONG_TEXT_COLOUR{255, 255, 255};

namespace detail {

// ============================================================================
// Memory
// ============================================================================

struct Layer::Memory {
  float scale = 1.0f;
  FontSet fonts;
  bool recording = true;
  std::vector<DrawnItem> items;
  std::optional<std::chrono::milliseconds> repaint;
  std::unordered_map<std::string, float> panel_sizes;  // pixels, by panel id
  // Scroll areas' content in the last frame: the size it needs (wrapped labels
  // take whatever width they are given, so they count only down) and how wide
  // it was drawn, wrapped labels included.
  struct AreaContent {
    ImVec2 needed;
    float drawn_width = 0;
  };
  std::unordered_map<ImGuiID, AreaContent> content_sizes;
  float wrapped_right = -FLT_MAX;  // right edge of the wrapped labels of the current scroll area
  std::unordered_map<ImGuiID, bool> open_states;     // collapsing sections, by key alone
  std::unordered_map<ImGuiID, float> row_heights;    // tallest item of a row, last frame
  std::unordered_map<ImGuiID, ImVec2> layout_sizes;  // nested layouts, last frame
  TextLayouts texts;                                 // labels laid out lately
  std::size_t text_bytes_drawn = 0;                  // handed to ImGui in this frame

  // The wrapped labels of each window in the last frame, in drawing order, with
  // the extent each took. A label found again at its place (same digest and
  // length, size, style and width) takes that extent without being looked up,
  // so a long list whose lines are scrolled out of view costs little more than
  // its visible lines: only a label that reaches into view is laid out and drawn.
  struct KnownLabel {
    std::uint64_t digest = 0;
    std::size_t length = 0;
    float size = 0;
    float wrap_width = 0;
    bool monospace = false;
    ImVec2 extent;
  };
  struct WindowLabels {
    std::vector<KnownLabel> labels;
    std::size_t next = 0;  // labels met in this frame so far
    std::uint64_t frame = 0;
    bool searched = false;  // for a label that moved up, in this frame
  };
  // A longer text without a digest from its owner is left to the layout
  // cache, which reads it once a frame anyway: a second digest would double that.
  static constexpr std::size_t KNOWN_LABEL_MAX_BYTES = 4096;
  std::unordered_map<ImGuiID, WindowLabels> window_labels;
  const ImGuiWindow* labels_window = nullptr;  // whose entry `labels_of_window` is, in this frame
  WindowLabels* labels_of_window = nullptr;
  std::uint64_t frame = 0;

  // The next wrapped label's place in the current window; `known` tells whether
  // it held this very label in the last frame. `given` is the text's digest
  // when its owner keeps one. Null for a long text without one.
  KnownLabel* next_label(std::string_view text, std::optional<std::uint64_t> given, float size,
                         bool monospace, float wrap_width, bool& known) {
    known = false;
    if (!given && text.size() > KNOWN_LABEL_MAX_BYTES) return nullptr;
    const ImGuiWindow* window = GImGui->CurrentWindow;
    if (window != labels_window) {
      labels_window = window;
      labels_of_window = &window_labels[window->ID];
      if (labels_of_window->frame != frame) {
        labels_of_window->frame = frame;
        labels_of_window->next = 0;
        labels_of_window->searched = false;
      }
    }
    WindowLabels& in_window = *labels_of_window;
    const std::uint64_t digest = given ? *given : text_digest(text);
    auto same = [&](const KnownLabel& label) {
      return label.digest == digest && label.length == text.size() && label.size == size &&
             label.monospace == monospace && label.wrap_width == wrap_width;
    };
    auto& labels = in_window.labels;
    const auto at = static_cast<std::ptrdiff_t>(in_window.next);
    if (!in_window.searched && in_window.next < labels.size() && !same(labels[in_window.next])) {
      // The first lines of a list left it (a log that keeps its last lines):
      // the rest stand further on. Searched once a frame, so it stays cheap.
      in_window.searched = true;
      auto found = std::find_if(labels.begin() + at + 1, labels.end(), same);
      if (found != labels.end()) labels.erase(labels.begin() + at, found);
    }
    if (in_window.next == labels.size()) labels.emplace_back();
    KnownLabel& label = labels[in_window.next++];
    known = same(label);
    if (!known) label = {digest, text.size(), size, wrap_width, monospace, ImVec2()};
    return &label;
  }

  // Forgets the labels of windows not drawn in this frame and those past the
  // last label a window drew.
  void end_frame_labels() {
    for (auto it = window_labels.begin(); it != window_labels.end();) {
      if (it->second.frame != frame) {
        it = window_labels.erase(it);
      } else {
        it->second.labels.resize(it->second.next);
        ++it;
      }
    }
    labels_window = nullptr;
    labels_of_window = nullptr;
    ++frame;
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

  void label(std::string_view text, const TextStyle& style) override { styled_label(text, {}, style); }

  void label(const DigestedText& text, const TextStyle& style) override {
    styled_label(text.text, text.digest, style);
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
    const float right = region_right();
    ImGui::BeginGroup();
    ImUi inner(m_, LayoutKind::Vertical);
    inner.scope_ = key;
    inner.nested_right_ = right;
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
    const float s = m_.scale;
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImGuiID key = ImGui::GetID(options.id.c_str());
    // The space this frame leaves: across to the region's right edge, down to
    // the window's content bottom.
    const ImVec2 avail(std::max(available_width() * s, 1.0f),
                       std::max(ImGui::GetContentRegionAvail().y, 0.0f));
    const float min_side = MIN_SCROLLED_SIZE * s;
    const float max_height = options.max_height ? *options.max_height * s : FLT_MAX;

    auto known = m_.content_sizes.find(key);
    const bool have_content = known != m_.content_sizes.end();
    const ImVec2 content =
        have_content ? known->second.needed : ImVec2(avail.x, std::min(avail.y, max_height));
    const float drawn_width = have_content ? known->second.drawn_width : avail.x;

    // Down: what the content needs (a shrinking area) or all there is, never
    // more than the space left or the maximum; a scrolled view keeps its
    // smallest size even where less space is left.
    float height = std::min(std::min(avail.y, max_height), options.auto_shrink_height ? content.y : FLT_MAX);
    height = std::max(height, std::min(min_side, options.auto_shrink_height ? content.y : min_side));
    height = std::max(height, 1.0f);
    const bool vertical_bar = content.y > height + 0.5f;
    const float bar = vertical_bar ? st.ScrollbarSize : 0.0f;
    // Across: without horizontal scrolling the content is offered this frame's
    // width, so that it wraps at it and right-to-left rows reach its edge; a
    // shrinking area then shows only as wide as its content, a fixed one at
    // least as wide as that.
    float width = 0.0f, shown_width = 0.0f;
    if (options.horizontal_scroll) {
      width = options.auto_shrink_width ? std::min(content.x + bar, avail.x) : avail.x;
      width = std::max(width, std::min(min_side, content.x + bar));
      shown_width = width;
    } else if (options.auto_shrink_width) {
      width = avail.x;
      shown_width = std::min(drawn_width + bar, avail.x);
    } else {
      width = std::max(avail.x, content.x + bar);
      shown_width = width;
    }
    width = std::max(width, 1.0f);

    const ImVec2 size(width, height);
    place(size);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const std::size_t begin_record = m_.items.size();
    record(DrawnItem{.kind = ItemKind::ScrollAreaBegin,
                     .text = options.id,
                     .max_height = options.max_height,
                     .layout = kind_,
                     .pos = points(p),
                     .extent = points(ImVec2(shown_width, height)),
                     .scroll_bar = vertical_bar});
    ImGuiWindowFlags flags = 0;
    if (options.horizontal_scroll) {
      flags |= ImGuiWindowFlags_HorizontalScrollbar;
    } else {
      // ImGui would judge the scroll bar by the area's size in the last frame;
      // it is judged here by this frame's, with which the content is laid out.
      flags |= vertical_bar ? ImGuiWindowFlags_AlwaysVerticalScrollbar : ImGuiWindowFlags_NoScrollbar;
      // Vertical scrolling only: a row wider than the area is cut, not scrolled to.
      ImGui::SetNextWindowScroll(ImVec2(0.0f, -1.0f));
    }
    ImGui::BeginChild(options.id.c_str(), size, false, flags);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool at_end = !have_content || window->Scroll.y >= window->ScrollMax.y - 1.0f;
    if (m_.recording && begin_record < m_.items.size()) {
      DrawnItem& begin = m_.items[begin_record];
      begin.scroll_offset = window->Scroll.y / s;
      begin.visible_pos = points(window->InnerRect.Min);
      begin.visible_extent = points(window->InnerRect.GetSize());
    }
    const float outer_wrapped_right = m_.wrapped_right;
    m_.wrapped_right = -FLT_MAX;
    ImUi inner(m_, LayoutKind::Vertical);
    body(inner);
    const ImVec2 measured(window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x,
                          window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
    const float drawn = std::max(measured.x, m_.wrapped_right - window->DC.CursorStartPos.x);
    m_.wrapped_right = outer_wrapped_right;
    drag_to_scroll(*window);
    if (options.stick_to_bottom && at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    m_.content_sizes[key] = {measured, drawn};
    if (!options.horizontal_scroll && !options.auto_shrink_width) {
      // A fixed area shows its content's whole width from the next frame on;
      // the enclosing region learns that width now, so an edge panel around
      // it grows in the next frame, not one frame later.
      ImGuiWindow* parent = ImGui::GetCurrentWindow();
      parent->DC.CursorMaxPos.x = std::max(parent->DC.CursorMaxPos.x, p.x + measured.x + bar);
    }
    placed();
    record(DrawnItem{
        .kind = ItemKind::ScrollAreaEnd, .text = options.id, .layout = kind_, .extent = points(measured)});
  }

  // Dragging the content of a scroll area (anywhere but on one of its items)
  // scrolls it, as the wheel and the scroll bar do.
  static void drag_to_scroll(ImGuiWindow& window) {
    ImGuiContext& g = *GImGui;
    const ImGuiID id = window.GetID("##drag_to_scroll");
    if (g.ActiveId == id) {
      if (g.IO.MouseDown[0]) {
        ImGui::KeepAliveID(id);
        if (g.IO.MouseDelta.y != 0.0f) ImGui::SetScrollY(&window, window.Scroll.y - g.IO.MouseDelta.y);
      } else {
        ImGui::ClearActiveID();
      }
    } else if (g.IO.MouseClicked[0] && g.ActiveId == 0 && g.HoveredId == 0 && g.HoveredWindow == &window &&
               window.ScrollMax.y > 0.0f) {
      ImGui::SetActiveID(id, &window);
    }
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
      case LayoutKind::Horizontal: return points(ImVec2(next_x_, row_top_));
      case LayoutKind::RightToLeft: return points(ImVec2(right_x_, row_top_));
      case LayoutKind::Vertical: break;
    }
    return points(ImGui::GetCursorScreenPos());
  }

  float available_height() const override {
    return std::max(0.0f, ImGui::GetContentRegionAvail().y) / m_.scale;
  }

  float available_width() const override {
    switch (kind_) {
      case LayoutKind::Horizontal: return std::max(0.0f, right_limit_ - next_x_) / m_.scale;
      case LayoutKind::RightToLeft: return std::max(0.0f, right_x_ - left_limit_) / m_.scale;
      case LayoutKind::Vertical: break;
    }
    return std::max(0.0f, region_right() - ImGui::GetCursorScreenPos().x) / m_.scale;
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
      case LayoutKind::Horizontal: move_cursor(ImVec2(next_x_, centred_top(size.y))); return;
      case LayoutKind::RightToLeft: move_cursor(ImVec2(right_x_ - size.x, centred_top(size.y))); return;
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

  void styled_label(std::string_view text, std::optional<std::uint64_t> digest, const TextStyle& style) {
    float size = style.size.value_or(style.small ? SMALL_SIZE : style.monospace ? MONOSPACE_SIZE : BODY_SIZE);
    Rgb colour = style.colour.value_or(style.strong ? STRONG_TEXT_COLOUR : TEXT_COLOUR);
    text_item(ItemKind::Label, text, size, style.monospace, colour, style.strong, digest);
  }

  // `digest`, when given, is the text's own, vouched for by the caller.
  void text_item(ItemKind kind, std::string_view text, float size, bool monospace, Rgb colour, bool strong,
                 std::optional<std::uint64_t> digest = {}) {
    // Labels wrap in a vertical layout, at the width the region has in this frame.
    const bool wrap = kind_ == LayoutKind::Vertical && !grid_;
    float wrap_width = 0.0f;
    if (wrap) wrap_width = std::max(region_right() - ImGui::GetCursorScreenPos().x, 1.0f);
    // A wrapped label met again needs its layout only when it reaches into view.
    bool known = false;
    Memory::KnownLabel* remembered =
        wrap ? m_.next_label(text, digest, size, monospace, wrap_width, known) : nullptr;
    const TextLayout* layout = nullptr;
    const ImFont* font = nullptr;
    float pixel_size = 0.0f;
    auto lay_out = [&] {
      const FontChoice choice = m_.fonts.pick(size, monospace);
      font = choice.font;
      pixel_size = font->FontSize * choice.scale;
      layout = digest ? &m_.texts.get(text, *digest, *font, pixel_size, wrap_width)
                      : &m_.texts.get(text, *font, pixel_size, wrap_width);
    };
    ImVec2 extent;
    if (known) {
      extent = remembered->extent;
    } else {
      lay_out();
      extent = ImVec2(layout->width, layout->height);
      if (remembered != nullptr) remembered->extent = extent;
    }
    place(extent);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect bb(pos, ImVec2(pos.x + extent.x, pos.y + extent.y));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float needed_right = window->DC.CursorMaxPos.x;
    ImGui::ItemSize(extent, 0.0f);
    if (wrap) {
      // A wrapped label takes the width it is given: it never asks its region
      // (a panel that grows to its content, a fixed scroll area) for more.
      window->DC.CursorMaxPos.x = std::max(needed_right, pos.x);
      m_.wrapped_right = std::max(m_.wrapped_right, bb.Max.x);
    }
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImRect clip(list.GetClipRectMin(), list.GetClipRectMax());
    if (ImGui::ItemAdd(bb, 0)) {
      if (layout == nullptr) lay_out();
      const bool large_lists = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) != 0;
      m_.text_bytes_drawn +=
          draw_text_layout(list, *font, pixel_size, pos, ImGui::GetColorU32(to_vec4(colour)), text, *layout,
                           clip.ToVec4(), large_lists);
    }
    if (wrap) {
      after_vertical(&bb);
    } else {
      placed(&bb);
    }
    if (!m_.recording) return;
    DrawnItem item{.kind = kind,
                   .text = std::string(text),
                   .colour = colour,
                   .size = size,
                   .monospace = monospace,
                   .strong = strong,
                   .pos = points(bb.Min),
                   .extent = points(bb.GetSize())};
    set_visible(item, bb, clip);
    record(std::move(item));
  }

  // The part of `bb` inside `clip`, as the item's visible rectangle.
  void set_visible(DrawnItem& item, const ImRect& bb, const ImRect& clip) const {
    ImRect shown = bb;
    shown.ClipWithFull(clip);
    if (shown.Min.x >= shown.Max.x || shown.Min.y >= shown.Max.y) shown = ImRect(bb.Min, bb.Min);
    item.visible_pos = points(shown.Min);
    item.visible_extent = points(shown.GetSize());
  }

  // The right edge of this region in this frame, in pixels: a row's limit, or
  // for a vertical layout the enclosing row's or window's content edge.
  float region_right() const {
    switch (kind_) {
      case LayoutKind::Horizontal: return right_limit_;
      case LayoutKind::RightToLeft: return right_x_;
      case LayoutKind::Vertical: break;
    }
    if (nested_right_ > 0.0f) return nested_right_;
    return ImGui::GetContentRegionMaxAbs().x;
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
    const float right_edge = region_right();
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
    // A right-to-left row that meets what stands left of it stops there: its
    // items are cut at that edge rather than drawn over the others.
    const bool cut_left = kind == LayoutKind::RightToLeft;
    if (cut_left) {
      ImDrawList* list = ImGui::GetWindowDrawList();
      ImGui::PushClipRect(ImVec2(p.x, list->GetClipRectMin().y), list->GetClipRectMax(), true);
    }
    if (first) first(inner);
    body(inner);
    if (cut_left) ImGui::PopClipRect();
    // The row is at least one interactive line high; a right-to-left row reaches the right edge.
    move_cursor(p);
    ImGui::Dummy(ImVec2(kind == LayoutKind::RightToLeft ? std::max(0.0f, right_edge - p.x) : 0.0f, line));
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
  ImGuiID scope_ = 0;       // the enclosing nested layout's key; 0 at a window's top
  float nested_right_ = 0;  // vertical layouts nested in a row: the row's right edge (pixels)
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
    m_.record(DrawnItem{.kind = ItemKind::PanelBegin,
                        .text = std::string(CENTRAL_PANEL_ID),
                        .pos = points(rect.Min),
                        .extent = points(rect.GetSize())});
    if (has_room(rect)) {
      open_window("##central_panel", rect);
      ImUi ui(m_, LayoutKind::Vertical);
      body(ui);
      ImGui::End();
    }
    m_.record(DrawnItem{.kind = ItemKind::PanelEnd, .text = std::string(CENTRAL_PANEL_ID)});
    remaining_ = ImRect(rect.Max, rect.Max);
  }

  bool enter_pressed() const override { return detail::enter_pressed(); }

  void request_repaint_after(std::chrono::milliseconds delay) override {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    if (!m_.repaint || delay < *m_.repaint) m_.repaint = delay;
  }

 private:
  Vec2 points(ImVec2 v) const { return {v.x / m_.scale, v.y / m_.scale}; }

  // A panel left without a whole pixel either way draws nothing at all: ImGui
  // would take a size of zero as "fit the content" and draw it elsewhere.
  static bool has_room(const ImRect& rect) { return rect.GetWidth() >= 1.0f && rect.GetHeight() >= 1.0f; }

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
        case Side::Top: size = mouse.y - remaining_.Min.y; break;
        case Side::Bottom: size = remaining_.Max.y - mouse.y; break;
        case Side::Right: size = remaining_.Max.x - mouse.x; break;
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

    m_.record(DrawnItem{.kind = ItemKind::PanelBegin,
                        .text = options.id,
                        .pos = points(rect.Min),
                        .extent = points(rect.GetSize())});
    if (!has_room(rect)) {
      m_.record(DrawnItem{.kind = ItemKind::PanelEnd, .text = options.id});
      return;
    }
    open_window(name, rect);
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
      case Side::Top: return ImRect(ImVec2(rect.Min.x, rect.Max.y - 1), ImVec2(rect.Max.x, rect.Max.y - 1));
      case Side::Bottom: return ImRect(rect.Min, ImVec2(rect.Max.x, rect.Min.y));
      case Side::Right: return ImRect(rect.Min, ImVec2(rect.Min.x, rect.Max.y));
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
  memory_->text_bytes_drawn = 0;
  ImFrame frame(*memory_);
  body(frame);
  memory_->texts.end_frame();
  memory_->end_frame_labels();
}

std::size_t Layer::text_layouts_computed() const {
  return memory_->texts.computed();
}

std::size_t Layer::text_bytes_drawn() const {
  return memory_->text_bytes_drawn;
}

const std::vector<DrawnItem>& Layer::items() const {
  return memory_->items;
}

std::optional<std::chrono::milliseconds> Layer::repaint_request() const {
  return memory_->repaint;
}

}  // namespace detail
}  // namespace lumisk::gui
