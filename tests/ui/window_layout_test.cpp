// The whole window drawn headless while its size and content change between
// frames: the result list stops at what the central panel leaves and scrolls,
// every label of a scroll area wraps at this frame's width, nothing of a panel
// stands outside it, and no two toolbar texts are drawn over one another, in
// every window size from the smallest up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/check_result_record.hpp"
#include "fixtures/headless.hpp"
#include "ui/app_state.hpp"
#include "ui/event_log.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"

namespace lumisk::ui {
namespace {

using gui::DrawnItem;
using gui::HeadlessHarness;
using gui::ItemKind;
using gui::Vec2;
using http_probe::HttpCheckStatus;

// The window's smallest inner size, its first size, and sizes beyond.
constexpr Vec2 SMALLEST{640, 480};
constexpr Vec2 FIRST{980, 740};

struct Rect {
  float left, top, right, bottom;
  bool empty() const { return right - left < 0.5f || bottom - top < 0.5f; }
};

Rect rect_of(const DrawnItem& item) {
  return {item.pos.x, item.pos.y, item.pos.x + item.extent.x, item.pos.y + item.extent.y};
}

// What of a label reaches the screen.
Rect shown_of(const DrawnItem& item) {
  return {item.visible_pos.x, item.visible_pos.y, item.visible_pos.x + item.visible_extent.x,
          item.visible_pos.y + item.visible_extent.y};
}

bool overlap(const Rect& a, const Rect& b) {
  return !a.empty() && !b.empty() && a.left < b.right - 0.5f && b.left < a.right - 0.5f &&
         a.top < b.bottom - 0.5f && b.top < a.bottom - 0.5f;
}

std::string text_of(const Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
         ", " + std::to_string(r.bottom) + ")";
}

AppState state_with(int results) {
  AppState state = create_app_state(1'700'000'000, 4660,
                                    std::vector<net::ListedAddress>{{"eth0", net::Ipv4Address{10, 1, 2, 3}}});
  for (int i = 0; i < results; ++i) {
    const std::string url = "http://receiver-" + std::to_string(i) + ".local:8008";
    if (i % 3 == 2) {
      store_http_result(state,
                        fixtures::check_result_record(
                            url, HttpCheckStatus::BadResponse, std::nullopt,
                            "result != \"ok\": {\"status\":\"starting\",\"detail\":\"the receiver is still "
                            "loading its firmware and will answer again in a few seconds\",\"retry\":5}",
                            40 + i, "10:00:0" + std::to_string(i % 10)));
    } else {
      store_http_result(
          state, fixtures::check_result_record(url, HttpCheckStatus::Ok, "1.4." + std::to_string(i),
                                               std::nullopt, 12 + i, "10:00:0" + std::to_string(i % 10)));
    }
  }
  push_log_line(state,
                "HTTP Error: http://receiver-2.local:8008  " + std::string(40, '-') +
                    " a line of the log far longer than the window is wide, which wraps onto further rows "
                    "of the log panel instead of running past its edge " +
                    std::string(40, '-'));
  return state;
}

std::vector<DrawnItem> run_frame(HeadlessHarness& h, AppState& state) {
  return h.frame([&](gui::Frame& f) { update_frame(state, f); });
}

const DrawnItem& must_find(const std::vector<DrawnItem>& items, ItemKind kind, std::string_view text) {
  const DrawnItem* item = gui::find_item(items, kind, text);
  if (item == nullptr) {
    ADD_FAILURE() << "no item '" << text << "' in:\n" << gui::describe(items);
    static const DrawnItem none;
    return none;
  }
  return *item;
}

// The right edge a scroll area offers its content in this frame.
float content_right(const DrawnItem& area) {
  return area.visible_pos.x + area.visible_extent.x;
}

TEST(WindowLayout, TheResultListStopsAtWhatTheCentralPanelLeavesAndScrolls) {
  HeadlessHarness h({.display_size = {1700, 740}});
  AppState state = state_with(12);
  std::vector<DrawnItem> items;
  for (Vec2 size : {Vec2{1700, 740}, Vec2{1700, 560}, Vec2{1400, 740}, Vec2{1700, 900}, Vec2{1700, 740}}) {
    h.set_display_size(size);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE("window " + std::to_string(size.x) + " x " + std::to_string(size.y) + ", frame " +
                   std::to_string(frame));
      items = run_frame(h, state);
      const Rect central = rect_of(must_find(items, ItemKind::PanelBegin, gui::CENTRAL_PANEL_ID));
      const DrawnItem& area = must_find(items, ItemKind::ScrollAreaBegin, "http_result_area");
      const DrawnItem& content = must_find(items, ItemKind::ScrollAreaEnd, "http_result_area");
      // The panel keeps its margin of 8 points below the area.
      EXPECT_LE(rect_of(area).bottom, central.bottom - 8 + 0.5f) << "the list runs past the panel";
      if (frame > 0) {
        EXPECT_EQ(area.scroll_bar, content.extent.y > area.extent.y + 0.5f);
      }
    }
  }
  const DrawnItem area = must_find(items, ItemKind::ScrollAreaBegin, "http_result_area");
  ASSERT_TRUE(area.scroll_bar) << "twelve rows do not fit";
  EXPECT_FLOAT_EQ(area.scroll_offset, 0);
  const DrawnItem* last_status = gui::find_item_containing(items, ItemKind::Label, "Server is reachable");
  ASSERT_NE(last_status, nullptr);

  // The wheel scrolls it, and the offset stays from frame to frame.
  h.wheel(gui::centre_of(area), -3);
  run_frame(h, state);
  for (int i = 0; i < 3; ++i)
    items = run_frame(h, state);
  const float scrolled = must_find(items, ItemKind::ScrollAreaBegin, "http_result_area").scroll_offset;
  EXPECT_GT(scrolled, 30);
  for (int i = 0; i < 5; ++i)
    items = run_frame(h, state);
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::ScrollAreaBegin, "http_result_area").scroll_offset, scrolled);

  // Down to the end: the last row comes into view.
  h.wheel(gui::centre_of(area), -100);
  for (int i = 0; i < 4; ++i)
    items = run_frame(h, state);
  const auto rows = gui::inside(items, ItemKind::ScrollAreaBegin, "http_result_area");
  const DrawnItem* last_url = nullptr;
  for (const DrawnItem& item : rows)
    if (item.kind == ItemKind::Label && item.text == "http://receiver-11.local:8008") last_url = &item;
  ASSERT_NE(last_url, nullptr);
  EXPECT_GT(last_url->visible_extent.y, 0) << "the last row can be seen";
}

TEST(WindowLayout, EveryLabelOfAScrollAreaWrapsAtTheWidthOfThisFrame) {
  HeadlessHarness h({.display_size = FIRST});
  AppState state = state_with(0);
  auto check = [&](const std::vector<DrawnItem>& items, const std::string& where) {
    SCOPED_TRACE(where);
    for (const char* id : {"device_area", "http_result_area", "event_log_scroll", "help_scroll"}) {
      const DrawnItem* area = gui::find_item(items, ItemKind::ScrollAreaBegin, id);
      if (area == nullptr) continue;  // its panel has no room
      for (const DrawnItem& item : gui::inside(items, ItemKind::ScrollAreaBegin, id)) {
        if (item.kind != ItemKind::Label || item.layout != gui::LayoutKind::Vertical) continue;
        EXPECT_LE(rect_of(item).right, content_right(*area) + 0.5f)
            << id << ": '" << item.text.substr(0, 60) << "' runs past " << content_right(*area);
      }
    }
    // Start times stand at the right end of their rows.
    if (const DrawnItem* area = gui::find_item(items, ItemKind::ScrollAreaBegin, "http_result_area")) {
      for (const DrawnItem& item : gui::inside(items, ItemKind::ScrollAreaBegin, "http_result_area")) {
        if (item.kind == ItemKind::Label && item.text.starts_with("10:00:0") && item.visible_extent.x > 0) {
          EXPECT_NEAR(rect_of(item).right, content_right(*area), 0.5f) << item.text;
        }
      }
    }
  };

  // In the first window size the help panel takes its widest row's width in
  // the second frame; the device placeholder wraps at what is left from that
  // frame on, and reads whole once its area has taken the new height (an area
  // shrinks to the content of the frame before).
  for (int frame = 0; frame < 5; ++frame) {
    auto items = run_frame(h, state);
    check(items, "first size, frame " + std::to_string(frame));
    const DrawnItem& placeholder =
        must_find(items, ItemKind::Label, "No devices. Press Start to begin scanning.");
    if (frame == 1) continue;
    EXPECT_FLOAT_EQ(placeholder.visible_extent.x, placeholder.extent.x) << "frame " << frame;
    EXPECT_NEAR(placeholder.visible_extent.y, placeholder.extent.y, 1.0f) << "frame " << frame;
  }

  // Then with rows, as the window is made narrower and wider.
  state = state_with(12);
  for (Vec2 size : {Vec2{1700, 740}, Vec2{1250, 740}, Vec2{1700, 900}, Vec2{1450, 600}, FIRST}) {
    h.set_display_size(size);
    for (int frame = 0; frame < 3; ++frame)
      check(run_frame(h, state), "window " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                                     ", frame " + std::to_string(frame));
  }
}

// Every size from the smallest up, with the frames each size takes to settle.
std::vector<Vec2> window_sizes() {
  std::vector<Vec2> sizes;
  for (float height : {SMALLEST.y, FIRST.y})
    for (float width = SMALLEST.x; width <= 1700; width += 45)
      sizes.push_back({width, height});
  return sizes;
}

TEST(WindowLayout, NoPanelDrawsOutsideItsRectangleInAnySize) {
  AppState state = state_with(4);
  for (Vec2 size : window_sizes()) {
    SCOPED_TRACE("window " + std::to_string(size.x) + " x " + std::to_string(size.y));
    HeadlessHarness h({.display_size = size});
    std::vector<DrawnItem> items;
    for (int frame = 0; frame < 3; ++frame)
      items = run_frame(h, state);
    for (const char* panel : {"top_panel", "log_panel", "help_panel", "central_panel"}) {
      const Rect bounds = rect_of(must_find(items, ItemKind::PanelBegin, panel));
      const auto inner = gui::inside(items, ItemKind::PanelBegin, panel);
      if (bounds.empty()) {
        EXPECT_TRUE(inner.empty()) << panel << " has no room and still draws:\n" << gui::describe(inner);
        continue;
      }
      for (const DrawnItem& item : inner) {
        if (item.kind != ItemKind::Label && item.kind != ItemKind::Heading) continue;
        const Rect shown = shown_of(item);
        if (shown.empty()) continue;
        EXPECT_TRUE(shown.left >= bounds.left - 0.5f && shown.right <= bounds.right + 0.5f &&
                    shown.top >= bounds.top - 0.5f && shown.bottom <= bounds.bottom + 0.5f)
            << panel << " " << text_of(bounds) << " shows '" << item.text.substr(0, 40) << "' at "
            << text_of(shown);
      }
    }
  }
}

TEST(WindowLayout, NoTwoToolbarTextsStandOverOneAnotherInAnySize) {
  AppState state = state_with(0);
  for (bool scanning_label : {false, true}) {
    for (Vec2 size : window_sizes()) {
      SCOPED_TRACE("window " + std::to_string(size.x) + " x " + std::to_string(size.y));
      HeadlessHarness h({.display_size = size});
      // The longer state label leaves the device count less room.
      state.scanning = scanning_label;
      std::vector<DrawnItem> items;
      for (int frame = 0; frame < 3; ++frame)
        items = run_frame(h, state);
      std::vector<std::pair<std::string, Rect>> texts;
      for (const DrawnItem& item : gui::inside(items, ItemKind::PanelBegin, "top_panel")) {
        if (item.kind == ItemKind::Label) texts.emplace_back(item.text, shown_of(item));
        if (item.kind == ItemKind::Button || item.kind == ItemKind::ComboBox)
          texts.emplace_back(item.text, rect_of(item));
      }
      ASSERT_GE(texts.size(), 8u);
      for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
          EXPECT_FALSE(overlap(texts[i].second, texts[j].second))
              << "'" << texts[i].first << "' " << text_of(texts[i].second) << " and '" << texts[j].first
              << "' " << text_of(texts[j].second);
    }
  }
  state.scanning = false;
}

}  // namespace
}  // namespace lumisk::ui
