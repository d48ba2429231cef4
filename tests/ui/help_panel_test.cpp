#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/headless.hpp"
#include "ui/help_panel.hpp"

namespace lumisk::ui {
namespace {

using gui::DrawnItem;
using gui::ItemKind;
using gui::Rgb;

gui::EdgePanelOptions help_panel_options() {
  gui::EdgePanelOptions options;
  options.id = "help";
  options.default_size = 290.0f;
  options.min_size = 220.0f;
  options.resizable = true;
  return options;
}

class HelpPanel : public testing::Test {
 protected:
  HelpPanel() : harness(options()) {}
  static gui::HeadlessOptions options() {
    gui::HeadlessOptions o;
    o.display_size = {1800.0f, 740.0f};
    return o;
  }
  std::vector<DrawnItem> frame() {
    return harness.frame([](gui::Frame& f) {
      f.right_panel(help_panel_options(), [](gui::Ui& ui) { draw_help_panel(ui); });
      f.central_panel([](gui::Ui&) {});
    });
  }
  std::vector<DrawnItem> content() { return gui::inside(frame(), ItemKind::ScrollAreaBegin, HELP_SCROLL_ID); }
  gui::HeadlessHarness harness;
};

// A compact line per item: kind, text and the style a user sees.
std::string line(const DrawnItem& i) {
  std::ostringstream os;
  switch (i.kind) {
    case ItemKind::Space: os << "space " << i.size; break;
    case ItemKind::Heading:
      os << "heading '" << i.text << "' " << i.size << " (" << int(i.colour.r) << "," << int(i.colour.g)
         << "," << int(i.colour.b) << ")" << (i.strong ? " strong" : "");
      break;
    case ItemKind::Label:
      os << "label '" << i.text << "' " << i.size << " (" << int(i.colour.r) << "," << int(i.colour.g) << ","
         << int(i.colour.b) << ")" << (i.strong ? " strong" : "") << (i.monospace ? " mono" : "");
      break;
    case ItemKind::Separator: os << "separator"; break;
    case ItemKind::RowBegin: os << "row"; break;
    case ItemKind::RowEnd: os << "end row"; break;
    case ItemKind::FilledCircle:
      os << "dot r" << i.size << " (" << int(i.fill.value_or(i.colour).r) << ","
         << int(i.fill.value_or(i.colour).g) << "," << int(i.fill.value_or(i.colour).b) << ")";
      break;
    default: os << "other " << gui::describe(i);
  }
  return os.str();
}

std::string rgb(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

std::string text12(const std::string& t) {
  return "label '" + t + "' 12 " + rgb(gui::TEXT_COLOUR);
}
std::string title(const std::string& t) {
  return "label '" + t + "' 12.5 " + rgb(gui::STRONG_TEXT_COLOUR) + " strong";
}
std::vector<std::string> glyph_row(const std::string& glyph, Rgb colour, const std::string& t) {
  return {"row", "label '" + glyph + "' 12.5 " + rgb(colour), text12(t), "end row"};
}

TEST_F(HelpPanel, DrawsTheItemsInOrder) {
  std::vector<std::string> expected = {
      "space 4",
      "heading 'How to use' 18 " + rgb(gui::TEXT_COLOUR),
      "space 4",
      title("1. mDNS scanning"),
      text12(
          "Pick a network interface in the toolbar above (or \"All interfaces\" if unsure which one to use) "
          "and "
          "press Start. The app will broadcast mDNS queries for the _googlecast._tcp.local. service every 5 "
          "seconds."),
      "space 6",
      title("2. What to look for"),
      text12("Devices whose mDNS name contains \"vantoro_test\" will show up in the list. Your own test "
             "device (if "
             "running on the same network) is marked with a star \u2605 and highlighted in yellow \u2014 "
             "this lets "
             "you tell its response apart from a real device and confirm it's visible on the network."),
      "space 6",
      title("3. HTTP/HTTPS check"),
      text12("Enter the device's address (IP or hostname, with a port if needed) in the URL field below and "
             "press "
             "Check. The app performs GET <url>/status and expects a JSON body like "
             "{\"result\":\"ok\",\"version\":\"\u2026\"}."),
      "space 10",
      "separator",
      "space 6",
      "heading 'What to watch' 18 " + rgb(gui::TEXT_COLOUR),
      "space 4",
      "row",
      "dot r6 (0,255,80)",
      "space 16",
      text12(
          "The RX indicator (top-left of the toolbar) flashes green when an mDNS packet arrives. If it never "
          "flashes, no packets are coming in (check the interface/network)."),
      "end row",
      "space 6"};
  auto add = [&](std::vector<std::string> more) {
    expected.insert(expected.end(), more.begin(), more.end());
  };
  add(glyph_row("\u25CF", {60, 220, 80},
                "next to a device \u2014 it's alive (Active); a gray \u25CB means the device is gone."));
  add({"space 6"});
  add(glyph_row("\u2605", {255, 215, 70}, "in yellow \u2014 this is our own test device (our service)."));
  add({"space 6",
       text12("Expand a device card to see its Friendly name, Hostname, Address:Port, ID and TXT records."),
       "space 8", "label 'HTTP check statuses:' 12 " + rgb(gui::STRONG_TEXT_COLOUR) + " strong"});
  add(glyph_row("\u2713", {60, 210, 90}, "OK \u2014 server responded with valid JSON."));
  add(glyph_row("\u26A0", {220, 150, 40}, "Bad response \u2014 got a reply, but result != \"ok\"."));
  add(glyph_row("\u2717", {220, 80, 80}, "Error \u2014 server unreachable, or a network/JSON error."));
  add({"space 10", "separator", "space 6",
       "label 'All events (devices found, queries sent, HTTP check results) are also mirrored in the log at "
       "the "
       "bottom of the screen \u2014 clear it there with the Clear button.' 12 (160,160,160)",
       "space 6"});

  const auto items = content();
  std::vector<std::string> seen;
  for (const DrawnItem& i : items)
    seen.push_back(line(i));
  ASSERT_EQ(seen.size(), expected.size()) << gui::describe(items);
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], expected[i]) << "item " << i;
  // The same content frame after frame.
  EXPECT_EQ(gui::texts_of(content(), ItemKind::Label), gui::texts_of(items, ItemKind::Label));
}

TEST_F(HelpPanel, StatusRowsSitCloserThanTheWatchRows) {
  // A row's end record holds the rectangle it took.
  const auto rows = gui::items_of(content(), ItemKind::RowEnd);
  ASSERT_EQ(rows.size(), 6u);
  for (const DrawnItem& r : rows)
    EXPECT_NEAR(r.extent.y, 18.0f, 0.5f) << gui::describe(r);  // pixel rounding
  auto gap = [&](std::size_t a, std::size_t b) { return rows[b].pos.y - (rows[a].pos.y + rows[a].extent.y); };
  EXPECT_NEAR(gap(0, 1), 3.0f + 6, 0.5f);
  EXPECT_NEAR(gap(1, 2), 3.0f + 6, 0.5f);
  EXPECT_NEAR(gap(3, 4), 3.0f, 0.5f);
  EXPECT_NEAR(gap(4, 5), 3.0f, 0.5f);
}

TEST_F(HelpPanel, RxDotIsPaintedInsideTheSpaceBeforeItsLabel) {
  const auto items = content();
  const auto row = gui::inside(items, ItemKind::RowBegin);
  const DrawnItem begin = gui::items_of(items, ItemKind::RowBegin)[0];
  const auto dots = gui::items_of(row, ItemKind::FilledCircle);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_FLOAT_EQ(dots[0].pos.x, begin.pos.x + 6);
  EXPECT_FLOAT_EQ(dots[0].pos.y, begin.pos.y + 8);
  EXPECT_FLOAT_EQ(dots[0].size, 6);
  const auto labels = gui::items_of(row, ItemKind::Label);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_FLOAT_EQ(labels[0].pos.x, begin.pos.x + 16);
}

TEST_F(HelpPanel, RowsNeverWrapAndThePanelGrowsToTheWidestFromTheNextFrame) {
  auto items = frame();
  const DrawnItem first = gui::items_of(items, ItemKind::PanelBegin).front();
  EXPECT_NEAR(first.extent.x, 290.0f, 1.0f) << gui::describe(first);

  float widest = 0;
  for (const DrawnItem& label :
       gui::items_of(gui::inside(items, ItemKind::ScrollAreaBegin, HELP_SCROLL_ID), ItemKind::Label)) {
    if (label.layout != gui::LayoutKind::Horizontal) continue;
    EXPECT_LT(label.extent.y, 2 * 12.0f) << "wrapped: " << label.text;
    widest = std::max(widest, label.pos.x + label.extent.x - first.pos.x);
  }
  ASSERT_GT(widest, 290.0f);

  items = frame();
  const DrawnItem second = gui::items_of(items, ItemKind::PanelBegin).front();
  EXPECT_GE(second.extent.x, widest);
  EXPECT_LT(second.extent.x, widest + 40.0f);
  EXPECT_GE(second.pos.x + second.extent.x, 1800.0f - 1.0f);
  // And it stays that wide.
  EXPECT_FLOAT_EQ(gui::items_of(frame(), ItemKind::PanelBegin).front().extent.x, second.extent.x);
}

}  // namespace
}  // namespace lumisk::ui
