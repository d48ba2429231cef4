// The toolbar, the event log and the central panel as a user sees them, drawn
// headless through the recording harness. The Start click starts a real scan,
// so every case runs in a network namespace of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures/headless.hpp"
#include "ui/event_log.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"
#include "ui/toolbar.hpp"

namespace lumisk::ui {
namespace {

using gui::DrawnItem;
using gui::HeadlessHarness;
using gui::ItemKind;
using gui::Rgb;

AppState fresh_state() {
  return create_app_state(1'700'000'000, 4660,
                          std::vector<net::ListedAddress>{{"eth0", net::Ipv4Address{10, 1, 2, 3}}});
}

std::vector<DrawnItem> run_frame(HeadlessHarness& h, AppState& state) {
  return h.frame([&](gui::Frame& f) { update_frame(state, f); });
}

// A user's click: the pointer comes to rest over `at`, then the button goes
// down and up. The returned frame is the one in which the click is reported.
std::vector<DrawnItem> click_at(HeadlessHarness& h, AppState& state, gui::Vec2 at) {
  h.mouse_move(at);
  run_frame(h, state);
  return h.click_through(at, [&](gui::Frame& f) { update_frame(state, f); });
}

std::vector<DrawnItem> toolbar_of(const std::vector<DrawnItem>& items) {
  return gui::inside(items, ItemKind::PanelBegin, "top_panel");
}

// What a user reads in the toolbar: the visible items with their texts.
struct Seen {
  ItemKind kind;
  std::string text;
  Rgb colour;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen_in(const std::vector<DrawnItem>& items) {
  std::vector<Seen> seen;
  for (const DrawnItem& item : items) {
    switch (item.kind) {
      case ItemKind::Label:
      case ItemKind::Button:
      case ItemKind::ComboBox:
      case ItemKind::Separator:
      case ItemKind::FilledCircle:
      case ItemKind::StrokedCircle:
      case ItemKind::Allocation:
        seen.push_back({item.kind, item.text, item.kind == ItemKind::Separator ? Rgb{} : item.colour});
        break;
      default: break;
    }
  }
  return seen;
}

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << static_cast<int>(s.kind) << " '" << s.text << "' (" << int(s.colour.r) << ","
             << int(s.colour.g) << "," << int(s.colour.b) << ")";
}

TEST(Toolbar, ItemsInOrderWithTextsAndColours) {
  HeadlessHarness h;
  AppState state = fresh_state();
  auto items = toolbar_of(run_frame(h, state));
  auto seen = seen_in(items);
  // Allocation colour is not a user-visible colour; take it as recorded.
  ASSERT_FALSE(seen.empty()) << gui::describe(items);
  ASSERT_EQ(seen[0].kind, ItemKind::Allocation) << gui::describe(items);
  Rgb allocation_colour = seen[0].colour;
  const Rgb text = gui::TEXT_COLOUR;
  std::vector<Seen> expected = {
      {ItemKind::Allocation, "", allocation_colour},
      {ItemKind::FilledCircle, "", {55, 55, 55}},
      {ItemKind::StrokedCircle, "", {160, 160, 160}},
      {ItemKind::Label, "RX", {160, 160, 160}},
      {ItemKind::Separator, "", {}},
      {ItemKind::Label, "Interface:", text},
      {ItemKind::ComboBox, "All interfaces", text},
      {ItemKind::Separator, "", {}},
      {ItemKind::Button, "  Start  ", {255, 255, 255}},
      {ItemKind::Separator, "", {}},
      {ItemKind::Label, "Our ID:", {160, 160, 160}},
      {ItemKind::Label, "6553f1001234", {255, 255, 0}},
      {ItemKind::Label, "(lumisk-6553f100)", {96, 96, 96}},
      {ItemKind::Separator, "", {}},
      {ItemKind::Label, "\u25CF Stopped", {170, 60, 60}},
      {ItemKind::Label, "0 device(s)", {160, 160, 160}},
  };
  EXPECT_EQ(seen, expected) << gui::describe(items);

  const DrawnItem* rx = gui::find_item(items, ItemKind::Label, "RX");
  ASSERT_NE(rx, nullptr);
  EXPECT_FLOAT_EQ(rx->size, 9.0f);
  const DrawnItem* id = gui::find_item(items, ItemKind::Label, "6553f1001234");
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->monospace);
  const DrawnItem* instance = gui::find_item(items, ItemKind::Label, "(lumisk-6553f100)");
  ASSERT_NE(instance, nullptr);
  EXPECT_FLOAT_EQ(instance->size, 9.0f);
  const DrawnItem* start = gui::find_item(items, ItemKind::Button, "  Start  ");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->fill, (Rgb{35, 130, 60}));
  auto combos = gui::items_of(items, ItemKind::ComboBox);
  ASSERT_EQ(combos.size(), 1u);
  EXPECT_NEAR(combos[0].extent.x, 210.0f, 0.5f);
  auto circles = gui::items_of(items, ItemKind::FilledCircle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_FLOAT_EQ(circles[0].size, 11.0f);
  auto strokes = gui::items_of(items, ItemKind::StrokedCircle);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_FLOAT_EQ(strokes[0].size, 11.0f);
  EXPECT_FLOAT_EQ(strokes[0].stroke_width, 1.5f);
  auto area = gui::items_of(items, ItemKind::Allocation);
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(area[0].extent, (gui::Vec2{22.0f, 22.0f}));
  // The count stands at the row's right end.
  const DrawnItem* count = gui::find_item(items, ItemKind::Label, "0 device(s)");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->layout, gui::LayoutKind::RightToLeft);
  EXPECT_GT(count->pos.x + count->extent.x, 980.0f - 290.0f);
}

TEST(Toolbar, StartClickShowsTheNewStateAfterTheButtonOnly) {
  HeadlessHarness h;
  AppState state = fresh_state();
  Device card;
  card.key = "card-1";
  card.friendly_name = "Card";
  state.devices.push_back(card);
  auto first = toolbar_of(run_frame(h, state));
  EXPECT_NE(gui::find_item(first, ItemKind::Label, "1 device(s)"), nullptr);
  const DrawnItem* start = gui::find_item(first, ItemKind::Button, "  Start  ");
  ASSERT_NE(start, nullptr) << gui::describe(first);

  auto click = toolbar_of(click_at(h, state, gui::centre_of(*start)));
  EXPECT_TRUE(state.scanning);
  EXPECT_NE(gui::find_item(click, ItemKind::Button, "  Start  "), nullptr) << gui::describe(click);
  EXPECT_NE(gui::find_item(click, ItemKind::Label, "\u25CF Listening"), nullptr);
  EXPECT_EQ(gui::find_item(click, ItemKind::Label, "\u25CF Stopped"), nullptr);
  EXPECT_NE(gui::find_item(click, ItemKind::Label, "0 device(s)"), nullptr);
  const DrawnItem* listening = gui::find_item(click, ItemKind::Label, "\u25CF Listening");
  ASSERT_NE(listening, nullptr);
  EXPECT_EQ(listening->colour, (Rgb{60, 210, 90}));
  // The selector was drawn before the click: still enabled in this frame.
  ASSERT_EQ(gui::items_of(click, ItemKind::ComboBox).size(), 1u);
  EXPECT_TRUE(gui::items_of(click, ItemKind::ComboBox)[0].enabled);

  auto next = toolbar_of(run_frame(h, state));
  const DrawnItem* stop = gui::find_item(next, ItemKind::Button, "  Stop  ");
  ASSERT_NE(stop, nullptr) << gui::describe(next);
  EXPECT_EQ(stop->fill, (Rgb{170, 45, 45}));
  EXPECT_EQ(stop->colour, (Rgb{255, 255, 255}));
  // While scanning the selector is dimmed and takes no input.
  auto combos = gui::items_of(next, ItemKind::ComboBox);
  ASSERT_EQ(combos.size(), 1u);
  EXPECT_FALSE(combos[0].enabled);
  const DrawnItem* iface = gui::find_item(next, ItemKind::Label, "Interface:");
  ASSERT_NE(iface, nullptr);
  EXPECT_FALSE(iface->enabled);
  click_at(h, state, gui::centre_of(combos[0]));
  auto after = run_frame(h, state);
  EXPECT_TRUE(gui::items_of(after, ItemKind::Selectable).empty()) << "the list opened while scanning";

  // Stop: the state label turns in the same frame, the button in the next.
  auto stop_click = toolbar_of(click_at(h, state, gui::centre_of(*stop)));
  EXPECT_FALSE(state.scanning);
  EXPECT_NE(gui::find_item(stop_click, ItemKind::Label, "\u25CF Stopped"), nullptr);
  EXPECT_NE(gui::find_item(stop_click, ItemKind::Button, "  Stop  "), nullptr);
  auto idle = toolbar_of(run_frame(h, state));
  EXPECT_NE(gui::find_item(idle, ItemKind::Button, "  Start  "), nullptr);
  EXPECT_TRUE(gui::items_of(idle, ItemKind::ComboBox)[0].enabled);
  EXPECT_NE(state.log.back().find("] Stopped."), std::string::npos);
}

TEST(Toolbar, ChoosingAnInterfaceChangesOnlyTheSelection) {
  HeadlessHarness h;
  AppState state = fresh_state();
  auto items = toolbar_of(run_frame(h, state));
  auto combos = gui::items_of(items, ItemKind::ComboBox);
  ASSERT_EQ(combos.size(), 1u);
  auto open = click_at(h, state, gui::centre_of(combos[0]));
  open = run_frame(h, state);
  auto entries = gui::texts_of(open, ItemKind::Selectable);
  ASSERT_EQ(entries, (std::vector<std::string>{"All interfaces", "eth0 \u2014 10.1.2.3"}))
      << gui::describe(open);
  EXPECT_TRUE(gui::find_item(open, ItemKind::Selectable, "All interfaces")->selected);
  const DrawnItem* eth0 = gui::find_item(open, ItemKind::Selectable, "eth0 \u2014 10.1.2.3");
  click_at(h, state, gui::centre_of(*eth0));
  EXPECT_EQ(state.selected_interface, 1u);
  EXPECT_EQ(state.log.size(), 1u);
  EXPECT_FALSE(state.scanning);
  auto shown = toolbar_of(run_frame(h, state));
  EXPECT_EQ(gui::items_of(shown, ItemKind::ComboBox)[0].text, "eth0 \u2014 10.1.2.3");
}

TEST(Toolbar, RxIndicatorFlashesAfterAFound) {
  HeadlessHarness h;
  AppState state = fresh_state();
  state.last_found = std::chrono::steady_clock::now();
  auto items = toolbar_of(run_frame(h, state));
  EXPECT_EQ(gui::items_of(items, ItemKind::FilledCircle)[0].colour, (Rgb{0, 255, 80}));
  state.last_found = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  items = toolbar_of(run_frame(h, state));
  EXPECT_EQ(gui::items_of(items, ItemKind::FilledCircle)[0].colour, (Rgb{55, 55, 55}));
}

TEST(LogPanel, LinesColoursAndClear) {
  HeadlessHarness h;
  AppState state = fresh_state();
  push_log_line(state, "HTTP OK: https://h  version=1  (2ms)");
  push_log_line(state, "mDNS socket error: No such device (os error 19)");
  push_log_line(state, "Stopped.");
  auto items = run_frame(h, state);
  auto panel = gui::inside(items, ItemKind::PanelBegin, "log_panel");
  const DrawnItem* title = gui::find_item(panel, ItemKind::Label, "Event log");
  ASSERT_NE(title, nullptr) << gui::describe(panel);
  EXPECT_TRUE(title->strong);
  auto lines =
      gui::items_of(gui::inside(panel, ItemKind::ScrollAreaBegin, "event_log_scroll"), ItemKind::Label);
  ASSERT_EQ(lines.size(), 4u) << gui::describe(panel);
  EXPECT_EQ(lines[0].text, "[Ready] Select an interface and press Start.");
  const Rgb colours[] = {{175, 175, 175}, {90, 210, 110}, {210, 90, 90}, {175, 175, 175}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, state.log[i]);
    EXPECT_EQ(lines[i].colour, colours[i]) << lines[i].text;
    EXPECT_TRUE(lines[i].monospace);
    EXPECT_FLOAT_EQ(lines[i].size, 11.0f);
  }
  const DrawnItem* clear = gui::find_item(panel, ItemKind::Button, "Clear");
  ASSERT_NE(clear, nullptr);
  state.last_found = std::chrono::steady_clock::now();
  auto cleared = click_at(h, state, gui::centre_of(*clear));
  EXPECT_TRUE(state.log.empty());
  EXPECT_TRUE(state.last_found);
  auto after = gui::inside(gui::inside(cleared, ItemKind::PanelBegin, "log_panel"), ItemKind::ScrollAreaBegin,
                           "event_log_scroll");
  EXPECT_TRUE(gui::items_of(after, ItemKind::Label).empty()) << gui::describe(after);
}

// A line's colour is found once, when the line comes in: it must stay with its
// line as the oldest leave and after a Clear.
TEST(LogPanel, EveryLineKeepsItsOwnColourAsTheOldestLeaveAndAfterClear) {
  HeadlessHarness h({.display_size = {980, 740}});
  AppState state = fresh_state();
  const char* const words[] = {"Found", "Error", "plain"};
  const Rgb colours[] = {{90, 210, 110}, {210, 90, 90}, {175, 175, 175}};
  for (int i = 0; i < 610; ++i)
    push_log_line(state, "line " + std::to_string(i) + " " + words[i % 3]);
  auto lines_drawn = [&] {
    auto items = run_frame(h, state);
    return gui::items_of(gui::inside(gui::inside(items, ItemKind::PanelBegin, "log_panel"),
                                     ItemKind::ScrollAreaBegin, "event_log_scroll"),
                         ItemKind::Label);
  };
  run_frame(h, state);
  const auto lines = lines_drawn();
  ASSERT_GE(lines.size(), 5u);
  for (const DrawnItem& line : lines) {
    const std::size_t at = line.text.find("line ");
    ASSERT_NE(at, std::string::npos) << line.text;
    const int n = std::stoi(line.text.substr(at + 5));
    EXPECT_GE(n, 10) << "the first ten lines have left";
    EXPECT_EQ(line.colour, colours[n % 3]) << line.text;
  }
  state.log.clear();
  push_log_line(state, "HTTP OK: https://h  version=1  (2ms)");
  push_log_line(state, "HTTP Error: https://h  refused");
  const auto after = lines_drawn();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].colour, (Rgb{90, 210, 110})) << after[0].text;
  EXPECT_EQ(after[1].colour, (Rgb{210, 90, 90})) << after[1].text;
}

TEST(Panels, EdgePanelsTakeTheirDefaultSizes) {
  HeadlessHarness h;
  AppState state = fresh_state();
  auto items = run_frame(h, state);
  std::vector<std::string> panels;
  for (const DrawnItem& item : gui::items_of(items, ItemKind::PanelBegin))
    panels.push_back(item.text);
  EXPECT_EQ(panels, (std::vector<std::string>{"top_panel", "log_panel", "help_panel", "central_panel"}));
  const DrawnItem* top = gui::find_item(items, ItemKind::PanelBegin, "top_panel");
  const DrawnItem* bottom = gui::find_item(items, ItemKind::PanelBegin, "log_panel");
  const DrawnItem* right = gui::find_item(items, ItemKind::PanelBegin, "help_panel");
  const DrawnItem* central = gui::find_item(items, ItemKind::PanelBegin, "central_panel");
  ASSERT_TRUE(top && bottom && right && central);
  // The toolbar and the log span the window; help and central share the strip between.
  EXPECT_EQ(top->pos, (gui::Vec2{0, 0}));
  EXPECT_NEAR(top->extent.x, 980.0f, 0.5f);
  EXPECT_GE(top->extent.y, 20.0f);
  EXPECT_NEAR(bottom->extent.y, 120.0f, 0.5f);
  EXPECT_NEAR(bottom->extent.x, 980.0f, 0.5f);
  EXPECT_NEAR(bottom->pos.y, 740.0f - 120.0f, 0.5f);
  EXPECT_NEAR(right->extent.x, 290.0f, 0.5f);
  EXPECT_NEAR(right->pos.x + right->extent.x, 980.0f, 0.5f);
  EXPECT_NEAR(central->extent.x, 980.0f - 290.0f, 0.5f);
  EXPECT_NEAR(central->pos.y, top->extent.y, 0.5f);
  EXPECT_NEAR(central->pos.y + central->extent.y, bottom->pos.y, 0.5f);
  // The top panel follows its content (the toolbar row and its two spaces).
  items = run_frame(h, state);
  top = gui::find_item(items, ItemKind::PanelBegin, "top_panel");
  auto toolbar = gui::inside(items, ItemKind::PanelBegin, "top_panel");
  auto row = gui::find_item(toolbar, ItemKind::RowEnd, "");
  ASSERT_TRUE(top && row);
  EXPECT_GE(top->extent.y, row->pos.y + row->extent.y + 5.0f);
}

// Drags from `from` to `to` in small steps, with the button held.
void drag(HeadlessHarness& h, AppState& state, gui::Vec2 from, gui::Vec2 to) {
  h.mouse_move(from);
  run_frame(h, state);
  h.mouse_down(from);
  run_frame(h, state);
  for (int i = 1; i <= 10; ++i) {
    h.mouse_move({from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10});
    run_frame(h, state);
  }
  h.mouse_up(to);
  run_frame(h, state);
}

TEST(Panels, TheLogPanelResizesByDragButNotBelowItsMinimum) {
  HeadlessHarness h;
  AppState state = fresh_state();
  run_frame(h, state);
  // Its upper edge, dragged down to the window's bottom, stops at the larger of
  // 90 points and what its content needs (the header row and the scroll
  // area's smallest view of 64 points).
  drag(h, state, {400.0f, 621.0f}, {400.0f, 739.0f});
  auto items = run_frame(h, state);
  const DrawnItem* bottom = gui::find_item(items, ItemKind::PanelBegin, "log_panel");
  ASSERT_NE(bottom, nullptr);
  EXPECT_GE(bottom->extent.y, 90.0f);
  EXPECT_LT(bottom->extent.y, 120.0f);
  EXPECT_NEAR(bottom->pos.y + bottom->extent.y, 740.0f, 0.5f);
  // Dragged up again, it grows with the pointer.
  drag(h, state, {400.0f, bottom->pos.y + 1.0f}, {400.0f, 400.0f});
  items = run_frame(h, state);
  bottom = gui::find_item(items, ItemKind::PanelBegin, "log_panel");
  ASSERT_NE(bottom, nullptr);
  EXPECT_NEAR(bottom->pos.y, 400.0f, 2.0f);
}

// The height still available below the central panel's first separator.
float remaining_below_separator(gui::Vec2 display) {
  HeadlessHarness h({.display_size = display});
  float remaining = 0;
  h.central([&](gui::Ui& ui) {
    ui.heading(DEVICES_HEADING);
    ui.separator();
    remaining = ui.available_height();
  });
  return remaining;
}

TEST(CentralPanel, HeadingsAndTheDeviceAreasMaximumHeight) {
  for (auto [wanted, max_height] : {std::pair{290.0f, 80.0f}, std::pair{500.0f, 290.0f}}) {
    float measured = remaining_below_separator({700.0f, 600.0f});
    gui::Vec2 display{700.0f, 600.0f + (wanted - measured)};
    ASSERT_NEAR(remaining_below_separator(display), wanted, 0.01f);
    HeadlessHarness h({.display_size = display});
    AppState state = fresh_state();
    auto items = h.frame(
        [&](gui::Frame& f) { f.central_panel([&](gui::Ui& ui) { draw_central_panel(ui, f, state); }); });
    EXPECT_EQ(gui::texts_of(items, ItemKind::Heading),
              (std::vector<std::string>{"GoogleCast devices (_googlecast._tcp.local.)",
                                        "HTTP / HTTPS server check"}));
    const DrawnItem* area = gui::find_item(items, ItemKind::ScrollAreaBegin, "device_area");
    ASSERT_NE(area, nullptr) << gui::describe(items);
    ASSERT_TRUE(area->max_height);
    EXPECT_NEAR(*area->max_height, max_height, 0.01f) << wanted;
    const DrawnItem* results = gui::find_item(items, ItemKind::ScrollAreaBegin, "http_result_area");
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(results->max_height);
    const DrawnItem* expects = gui::find_item_containing(items, ItemKind::Label, "Expects: GET <url>/status");
    ASSERT_NE(expects, nullptr);
    EXPECT_EQ(expects->text, "Expects: GET <url>/status  \u2192  {\"result\":\"ok\",\"version\":\"\u2026\"}");
    EXPECT_TRUE(expects->monospace);
    EXPECT_FLOAT_EQ(expects->size, 10.0f);
    EXPECT_EQ(expects->colour, (Rgb{96, 96, 96}));
  }
}

TEST(Frame, AsksForTheNextFrameWithin80Ms) {
  HeadlessHarness h;
  AppState state = fresh_state();
  run_frame(h, state);
  ASSERT_TRUE(h.repaint_request());
  EXPECT_EQ(*h.repaint_request(), std::chrono::milliseconds(80));
}

TEST(Frame, SixHundredLogLinesDrawQuickly) {
  HeadlessHarness h;
  AppState state = fresh_state();
  for (int i = 0; i < 600; ++i)
    push_log_line(state, (i % 3 ? "\u2192 Query sent: _googlecast._tcp.local.  (class=10, txn_id=0x4C4B) #"
                                : "HTTP Error: https://h  timed out #") +
                             std::to_string(i));
  run_frame(h, state);
  constexpr int FRAMES = 50;
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < FRAMES; ++i)
    run_frame(h, state);
  auto per_frame =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin) / FRAMES;
  std::printf("one frame with 600 log lines (headless, recording): %.2f ms\n", per_frame.count());
  RecordProperty("frame_ms_600_lines", std::to_string(per_frame.count()));
  EXPECT_LT(per_frame.count(), 80.0);
}

}  // namespace
}  // namespace lumisk::ui
