// A window-less host for the widget layer: panel tests draw real frames through
// the same ImGui-backed Frame and Ui as the window, with the same fonts and
// style, feed mouse, keyboard and text input through ImGui's own input, and
// assert on the DrawnItem records of what a user would see.
//
// Input model (simple on purpose): every input call queues one or more *steps*;
// each call of frame() consumes at most one step and applies it before drawing.
// When no step is queued the last state stands: the mouse stays where it was
// and the left button keeps its state (down after mouse_down until mouse_up,
// so drags are a mouse_down, mouse_moves and a mouse_up); Enter is down only in
// its own step. So, for example:
//
//   HeadlessHarness h;
//   h.frame(draw);                       // lay out once so the button exists
//   h.click(centre_of(*find_item(...))); // queues: press, then release
//   h.frame(draw);                       // frame 1: mouse down; no click yet
//   auto items = h.frame(draw);          // frame 2: mouse up; button() is true here
//
// or in one call: `h.click_through(pos, draw)` runs both frames and returns the
// items of the second one (the frame in which the click is reported).
//
// Typing goes to the focused field: click the field first (its TextField
// record gives the place), then `type_through("text", draw)`; the bound string
// holds the text when that frame returns. `enter_through(draw)` then gives a
// frame in which Frame::enter_pressed() is true and the field reports
// lost_focus (Enter ends the editing).
//
// Positions are logical points in window coordinates, the same as DrawnItem::pos.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/widgets.hpp"

namespace lumisk::gui {

struct HeadlessOptions {
  Vec2 display_size{980.0f, 740.0f};  // logical points
  float content_scale = 1.0f;         // pixels per point, as a monitor would report it
  std::chrono::milliseconds time_step{16};
  bool record = true;  // off: frames return no items, as in the window (for benchmarks)
};

class HeadlessHarness {
 public:
  using FrameBody = std::function<void(Frame&)>;

  // Creates its own ImGui context with the fonts and style of the window.
  // Aborts (ImGui assert) only if the embedded fonts cannot be built.
  explicit HeadlessHarness(const HeadlessOptions& options = {});
  ~HeadlessHarness();
  HeadlessHarness(const HeadlessHarness&) = delete;
  HeadlessHarness& operator=(const HeadlessHarness&) = delete;

  // Runs one whole frame (input step, new frame, `body`, render) and returns
  // everything drawn in it, in drawing order.
  std::vector<DrawnItem> frame(const FrameBody& body);
  // One frame whose whole window is a central panel drawing `body`.
  std::vector<DrawnItem> central(const Ui::Body& body);
  // `count` frames in a row (at least one); the items of the last. Sizes that
  // follow the content of the frame before (edge panels, shrinking scroll
  // areas) have settled after two or three.
  std::vector<DrawnItem> frames(int count, const FrameBody& body);
  // The items of the last frame run.
  const std::vector<DrawnItem>& last_items() const;

  // The fake clock advances by this step each frame (io.DeltaTime).
  void set_time_step(std::chrono::milliseconds step);
  // Applies from the next frame on.
  void set_display_size(Vec2 size);

  // ---- Input, queued as steps (one step per frame, see above) ----
  // The mouse moves to `pos` in the next step.
  void mouse_move(Vec2 pos);
  // The left button goes down (or up) at `pos` in the next step.
  void mouse_down(Vec2 pos);
  void mouse_up(Vec2 pos);
  // Two steps: left button down at `pos`, then up at `pos`. A button (or
  // selectable, or the toggle of a collapsing section) under `pos` reports its
  // click in the second of the two frames.
  void click(Vec2 pos);
  // One step: Enter goes down (Frame::enter_pressed() is true in that frame);
  // it is released again in the step after unless more input is queued.
  void press_enter();
  // One step: the UTF-8 text arrives as typed characters (to the focused field).
  void type_text(std::string_view utf8);
  // Number of input steps still waiting for a frame.
  std::size_t pending_steps() const;

  // Conveniences: queue the input and run the frames it needs; return the
  // items of the last of those frames.
  // click(pos) + two frames: the returned frame is the one with the click.
  std::vector<DrawnItem> click_through(Vec2 pos, const FrameBody& body);
  // press_enter() + one frame.
  std::vector<DrawnItem> enter_through(const FrameBody& body);
  // type_text(utf8) + one frame.
  std::vector<DrawnItem> type_through(std::string_view utf8, const FrameBody& body);

  // The shortest repaint delay asked for in the last frame, if any.
  std::optional<std::chrono::milliseconds> repaint_request() const;
  // True when the last frame's draw data equals that of the last frame that
  // differed from its predecessor: a frame the window shell would not present
  // again. False for the first frame.
  bool last_frame_unchanged() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// ---- Finding items in a frame's records ----------------------------------------

// Every item of `kind` whose text equals `text` exactly.
std::vector<DrawnItem> find_items(const std::vector<DrawnItem>& items, ItemKind kind, std::string_view text);
// Every item of `kind`, whatever its text.
std::vector<DrawnItem> items_of(const std::vector<DrawnItem>& items, ItemKind kind);
// The first item of `kind` with exactly `text`; nullptr when there is none.
const DrawnItem* find_item(const std::vector<DrawnItem>& items, ItemKind kind, std::string_view text);
// The first item of `kind` whose text contains `part`; nullptr when there is none.
const DrawnItem* find_item_containing(const std::vector<DrawnItem>& items, ItemKind kind,
                                      std::string_view part);
// The texts of every item of `kind`, in drawing order.
std::vector<std::string> texts_of(const std::vector<DrawnItem>& items, ItemKind kind);
// The items drawn inside the first container opened by `begin` (PanelBegin,
// ScrollAreaBegin, GridBegin, RowBegin) with id `id` (RowBegin: any id when
// empty), without the container's own Begin and End records; empty when absent.
std::vector<DrawnItem> inside(const std::vector<DrawnItem>& items, ItemKind begin, std::string_view id = {});
// The centre of an item's rectangle (for circles: pos itself).
Vec2 centre_of(const DrawnItem& item);

// Readable one-line form of an item, for failure messages ("Label 'Start' at (10,4) 30x15").
std::string describe(const DrawnItem& item);
std::string describe(const std::vector<DrawnItem>& items);

}  // namespace lumisk::gui
