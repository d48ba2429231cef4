// The widget layer, run headless: sizes, spacing, wrapping, panels that grow
// to their content, remembered states, scroll areas and input.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/headless.hpp"
#include "platform/gui/keyboard.hpp"

namespace lumisk::gui {
namespace {

using namespace std::chrono_literals;

// Long enough to need several lines in a 300-point window, and wider than any window used here
// when a row keeps it on one line.
const std::string LONG_TEXT =
    "A rather long line of text that cannot possibly fit into a narrow panel of two hundred points "
    "and must therefore be broken into several lines when the layout is vertical.";

// On a miss this records a non-fatal failure that lists every recorded item, then returns a
// default item held in a static. The test keeps running, and later checks fail on the default's
// values instead of reading through a null pointer.
const DrawnItem& must_find(const std::vector<DrawnItem>& items, ItemKind kind, std::string_view text) {
  const DrawnItem* item = find_item(items, kind, text);
  if (item == nullptr) {
    ADD_FAILURE() << "no item '" << text << "' in:\n" << describe(items);
    static const DrawnItem none;
    return none;
  }
  return *item;
}

// The toolkit defaults the interface relies on, as its conventions give them.
constexpr float BODY = 12.5f, MONO = 12.0f, HEADING = 18.0f, SMALL = 9.0f;
// Spacing between items across a row and down a column, a separator's height, and the height of an
// interactive line such as a button, text field or row end; expected positions below are sums of
// these.
constexpr float SPACING_ACROSS = 8.0f, SPACING_DOWN = 3.0f, SEPARATOR = 6.0f, LINE = 18.0f;
// The least height a scroll area keeps once its content scrolls, even when its max_height is
// smaller.
constexpr float SMALLEST_VIEW = 64.0f;

// Lower edge of an item's rectangle: its top plus its height.
float bottom(const DrawnItem& item) {
  return item.pos.y + item.extent.y;
}
// Right edge of an item's rectangle: its left plus its width.
float right(const DrawnItem& item) {
  return item.pos.x + item.extent.x;
}

// ---- Toolkit defaults ------------------------------------------------------------

TEST(WidgetDefaults, TextSizesStylesAndColours) {
  // The same expected sizes are checked at content scale 1 and 2, so the recorded sizes are in
  // points and do not change with the scale.
  for (float scale : {1.0f, 2.0f}) {
    HeadlessHarness h({.content_scale = scale});
    auto items = h.central([](Ui& ui) {
      ui.label("body");
      ui.label("mono", {.monospace = true});
      ui.heading("head");
      ui.label("small", {.small = true});
      ui.label("strong", {.strong = true});
      ui.label("coloured strong", {.colour = Rgb{1, 2, 3}, .strong = true});
      for (float size : {9.0f, 10.0f, 11.0f, 12.0f, 18.0f, 20.0f}) {
        ui.label("sized " + std::to_string(size), {.size = size});
      }
      ui.label("mono 10", {.size = 10.0f, .monospace = true});
      ui.label("mono 11", {.size = 11.0f, .monospace = true});
    });
    SCOPED_TRACE("content scale " + std::to_string(scale));
    // Expected font size, monospace flag and colour for each styled label; the "sized" labels are
    // checked only for their height, further down.
    struct Expect {
      ItemKind kind;
      const char* text;
      float size;
      bool mono;
      Rgb colour;
    } expected[] = {
        {ItemKind::Label, "body", BODY, false, TEXT_COLOUR},
        {ItemKind::Label, "mono", MONO, true, TEXT_COLOUR},
        {ItemKind::Heading, "head", HEADING, false, TEXT_COLOUR},
        {ItemKind::Label, "small", SMALL, false, TEXT_COLOUR},
        {ItemKind::Label, "strong", BODY, false, STRONG_TEXT_COLOUR},
        {ItemKind::Label, "coloured strong", BODY, false, Rgb{1, 2, 3}},
        {ItemKind::Label, "mono 10", 10.0f, true, TEXT_COLOUR},
        {ItemKind::Label, "mono 11", 11.0f, true, TEXT_COLOUR},
    };
    for (const Expect& e : expected) {
      const DrawnItem& item = must_find(items, e.kind, e.text);
      EXPECT_EQ(item.size, e.size) << e.text;
      // The line is exactly the font size high, e.g. a heading is 18 points and a small label 9.
      EXPECT_FLOAT_EQ(item.extent.y, e.size) << e.text << ": the line is as high as the font";
      EXPECT_EQ(item.monospace, e.mono) << e.text;
      EXPECT_EQ(item.colour, e.colour) << e.text;
    }
    EXPECT_TRUE(must_find(items, ItemKind::Label, "strong").strong);
    for (float size : {9.0f, 10.0f, 11.0f, 12.0f, 18.0f, 20.0f}) {
      EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "sized " + std::to_string(size)).extent.y, size);
    }
    // Without this, the STRONG_TEXT_COLOUR check above would not show that strong styling changed
    // anything.
    EXPECT_NE(TEXT_COLOUR, STRONG_TEXT_COLOUR);
  }
}

TEST(WidgetDefaults, FontsHoldEverySymbolOfTheTexts) {
  HeadlessHarness h;
  // Symbols the program's texts use, a few accented and degree signs, and 'A' as a plain letter
  // for reference.
  const ImWchar symbols[] = {0x2713, 0x26A0, 0x2717, 0x27F3, 0x25CF, 0x25CB, 0x2605,
                             0x2192, 0x2014, 0x2026, 0x00E9, 0x00B0, 'A'};
  h.central([&](Ui&) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // FindGlyphNoFallback returns null rather than the fallback glyph, so each of the ten fonts
    // must really hold every symbol.
    ASSERT_EQ(atlas->Fonts.Size, 10) << "7 proportional and 3 monospace fonts";
    for (ImFont* font : atlas->Fonts) {
      for (ImWchar c : symbols) {
        EXPECT_NE(font->FindGlyphNoFallback(c), nullptr)
            << "U+" << std::hex << c << " in font of size " << font->FontSize;
      }
    }
  });
}

TEST(WidgetDefaults, ItemSpacingDownAndAcrossAndInteractiveLine) {
  HeadlessHarness h;
  auto items = h.central([](Ui& ui) {
    ui.label("first");
    ui.label("second");
    ui.separator();
    ui.label("after separator");
    ui.space(5);
    ui.label("after space");
    ui.horizontal([](Ui& row) {
      row.label("left");
      row.button("Press");
      row.label("right");
    });
    ui.label("below row");
  });
  const DrawnItem& first = must_find(items, ItemKind::Label, "first");
  const DrawnItem& second = must_find(items, ItemKind::Label, "second");
  // Vertical gap: the top of the second label minus the bottom of the first.
  EXPECT_FLOAT_EQ(second.pos.y - bottom(first), SPACING_DOWN);
  // at(0) throws when no separator was recorded, which ends the test instead of reading an empty
  // vector.
  const DrawnItem separator = items_of(items, ItemKind::Separator).at(0);
  EXPECT_FLOAT_EQ(separator.extent.y, SEPARATOR);
  EXPECT_FLOAT_EQ(separator.pos.y - bottom(second), SPACING_DOWN);
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "after separator").pos.y - bottom(separator),
                  SPACING_DOWN);
  // A space adds exactly its amount and no spacing of its own.
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "after space").pos.y -
                      bottom(must_find(items, ItemKind::Label, "after separator")),
                  SPACING_DOWN + 5);

  const DrawnItem& left = must_find(items, ItemKind::Label, "left");
  const DrawnItem& press = must_find(items, ItemKind::Button, "Press");
  const DrawnItem& right_label = must_find(items, ItemKind::Label, "right");
  // Across a row each item starts SPACING_ACROSS after the previous one's right edge.
  EXPECT_FLOAT_EQ(press.pos.x - right(left), SPACING_ACROSS);
  EXPECT_FLOAT_EQ(right_label.pos.x - right(press), SPACING_ACROSS);
  EXPECT_FLOAT_EQ(press.extent.y, LINE);
  // Items are centred on the row's line.
  EXPECT_NEAR(left.pos.y + left.extent.y / 2, press.pos.y + press.extent.y / 2, 0.5f);
  // Items drawn inside horizontal() carry the horizontal layout kind.
  EXPECT_EQ(left.layout, LayoutKind::Horizontal);
  // A row records a RowEnd item as high as an interactive line; the next item below the row is
  // placed SPACING_DOWN under it.
  const DrawnItem row_end = items_of(items, ItemKind::RowEnd).at(0);
  EXPECT_FLOAT_EQ(row_end.extent.y, LINE);
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "below row").pos.y - bottom(row_end), SPACING_DOWN);
}

// ---- Wrapping --------------------------------------------------------------------

TEST(WidgetLayout, VerticalLabelsWrapAndRowLabelsDoNot) {
  HeadlessHarness h({.display_size = {300, 400}});
  float available = 0;
  auto items = h.central([&](Ui& ui) {
    available = ui.available_width();
    ui.label(LONG_TEXT);
    ui.horizontal([](Ui& row) { row.label("row: " + LONG_TEXT); });
    ui.right_to_left([](Ui& row) { row.label("rtl: " + LONG_TEXT); });
  });
  // A 300-point window less 8 points of margin on each side leaves 284.
  EXPECT_FLOAT_EQ(available, 300 - 16) << "the window less the panel's margins";
  const DrawnItem& wrapped = must_find(items, ItemKind::Label, LONG_TEXT);
  EXPECT_LE(wrapped.extent.x, available);
  // More than two body lines high means the text took at least three lines.
  EXPECT_GT(wrapped.extent.y, 2 * BODY) << "broken into lines";
  for (const char* prefix : {"row: ", "rtl: "}) {
    const DrawnItem& one_line = must_find(items, ItemKind::Label, prefix + LONG_TEXT);
    // Inside a horizontal or right-to-left row the same text stays one body line high and runs
    // past the available width.
    EXPECT_FLOAT_EQ(one_line.extent.y, BODY) << prefix;
    EXPECT_GT(one_line.extent.x, available) << prefix;
  }
}

TEST(WidgetLayout, ARightToLeftRowStopsWhereTheRowsLeftPartEnds) {
  // Widths from 200 to 600 in steps of 10 take the count label from no room at all to full room
  // beside the left part.
  for (float width = 200; width <= 600; width += 10) {
    HeadlessHarness h({.display_size = {width, 200}});
    auto items = h.central([](Ui& ui) {
      ui.horizontal([](Ui& row) {
        row.label("Our ID:");
        row.label("(lumisk-6553f100)", {.small = true});
        row.label("\u25CF Listening");
        row.right_to_left([](Ui& end) { end.label("12 device(s)"); });
      });
    });
    SCOPED_TRACE("window " + std::to_string(width) + " wide");
    const DrawnItem& last_left = must_find(items, ItemKind::Label, "\u25CF Listening");
    const DrawnItem& count = must_find(items, ItemKind::Label, "12 device(s)");
    // Only when some of the count is drawn: its visible part must begin right of the left part's
    // last label.
    if (count.visible_extent.x > 0) {
      EXPECT_GE(count.visible_pos.x, right(last_left) + 0.01f) << "drawn over the left part";
    }
    // Room means the span from the last left label's right edge, plus spacing, to the inner right
    // edge is at least the count's width; e.g. in a 400 window with the left part ending at 250
    // that span is 400 - 8 - 250 - 8 = 134 points.
    const bool room = width - 8 - right(last_left) - SPACING_ACROSS >= count.extent.x;
    // The count is drawn whole exactly when it has room; otherwise its visible width differs from
    // its full width.
    EXPECT_EQ(count.visible_extent.x == count.extent.x, room) << "whole exactly when it fits";
  }
}

TEST(WidgetLayout, RightToLeftPutsTheFirstItemAtTheRightEnd) {
  HeadlessHarness h({.display_size = {400, 300}});
  auto items = h.central([](Ui& ui) {
    ui.horizontal([](Ui& row) {
      row.label("start");
      row.right_to_left([](Ui& rtl) {
        rtl.button("First");
        rtl.label("second");
      });
    });
  });
  const DrawnItem& first = must_find(items, ItemKind::Button, "First");
  const DrawnItem& second = must_find(items, ItemKind::Label, "second");
  // Right-to-left places the first item against the inner right edge: 400 less the 8-point margin.
  EXPECT_FLOAT_EQ(right(first), 400 - 8) << "at the panel's inner right edge";
  // The second item goes to the first one's left, one SPACING_ACROSS away.
  EXPECT_FLOAT_EQ(first.pos.x - right(second), SPACING_ACROSS);
  EXPECT_GT(second.pos.x, right(must_find(items, ItemKind::Label, "start")));
  EXPECT_EQ(first.layout, LayoutKind::RightToLeft);
  EXPECT_NEAR(first.pos.y + first.extent.y / 2, second.pos.y + second.extent.y / 2, 0.5f);
}

// ---- Panels ----------------------------------------------------------------------

TEST(WidgetPanels, EdgePanelGrowsToItsContentFromTheNextFrame) {
  HeadlessHarness h;
  auto draw = [](Frame& f) {
    f.right_panel({.id = "side", .default_size = 100.0f, .min_size = 50.0f, .resizable = true}, [](Ui& ui) {
      ui.horizontal([](Ui& row) { row.label("a label far wider than one hundred points"); });
    });
    f.central_panel([](Ui& ui) { ui.label("centre"); });
  };
  // The first frame cannot know the content's width yet, so the panel uses its default width.
  auto first = h.frame(draw);
  const DrawnItem& panel = must_find(first, ItemKind::PanelBegin, "side");
  EXPECT_FLOAT_EQ(panel.extent.x, 100) << "the default size in the first frame";
  float label_width = must_find(first, ItemKind::Label, "a label far wider than one hundred points").extent.x;
  ASSERT_GT(label_width, 100);
  // The default display is 980 wide; the central panel takes what the side panel leaves, 880 here.
  EXPECT_FLOAT_EQ(must_find(first, ItemKind::PanelBegin, std::string(CENTRAL_PANEL_ID)).extent.x, 980 - 100);

  // From the second frame the panel is as wide as the content measured in the frame before, plus 8
  // points of margin on each side.
  auto second = h.frame(draw);
  EXPECT_FLOAT_EQ(must_find(second, ItemKind::PanelBegin, "side").extent.x, label_width + 16)
      << "content plus the margins, from the next frame on";
  auto third = h.frame(draw);
  EXPECT_FLOAT_EQ(must_find(third, ItemKind::PanelBegin, "side").extent.x, label_width + 16)
      << "and it stays";
  // The central panel shrinks by as much as the side panel grew.
  EXPECT_FLOAT_EQ(must_find(third, ItemKind::PanelBegin, std::string(CENTRAL_PANEL_ID)).extent.x,
                  980 - label_width - 16);
}

// The help panel's case: a fixed scroll area that neither scrolls nor shrinks
// across, holding a row wider than the panel.
TEST(WidgetPanels, AWideRowInAFixedScrollAreaWidensTheSidePanel) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE("content scale " + std::to_string(scale));
    HeadlessHarness h({.content_scale = scale});
    auto draw = [](Frame& f) {
      f.right_panel(
          {.id = "help", .default_size = 290.0f, .min_size = 220.0f, .resizable = true}, [](Ui& ui) {
            ui.scroll_area(
                {.id = "help_scroll", .auto_shrink_width = false, .auto_shrink_height = false}, [](Ui& area) {
                  area.label(LONG_TEXT);
                  area.horizontal([](Ui& row) {
                    row.allocate({12, 12});
                    row.label("a row of help text that is much wider than the panel's default width");
                  });
                });
          });
      f.central_panel([](Ui&) {});
    };
    // The first frame again uses the 290-point default.
    auto first = h.frame(draw);
    EXPECT_FLOAT_EQ(must_find(first, ItemKind::PanelBegin, "help").extent.x, 290);
    // Width after the second frame; two further frames must keep it unchanged.
    float second = must_find(h.frame(draw), ItemKind::PanelBegin, "help").extent.x;
    auto items = h.frames(2, draw);
    EXPECT_FLOAT_EQ(second, must_find(items, ItemKind::PanelBegin, "help").extent.x)
        << "wide from the second frame";
    // The last RowEnd belongs to the wide row, whose width sets the panel's width plus margins.
    const DrawnItem row_end = items_of(items, ItemKind::RowEnd).back();
    const DrawnItem& panel = must_find(items, ItemKind::PanelBegin, "help");
    EXPECT_NEAR(panel.extent.x, row_end.extent.x + 16, 0.01f) << "as wide as the row plus the margins";
    const DrawnItem& area = must_find(items, ItemKind::ScrollAreaBegin, "help_scroll");
    // The area's right and bottom edges lie 8 points inside the 980 by 740 display, so it fills
    // the panel in both directions.
    EXPECT_NEAR(right(area), 980 - 8, 0.01f);
    EXPECT_NEAR(bottom(area), 740 - 8, 0.01f) << "it fills the panel's height";
    // The vertical label wraps at the widened area, not at the default width.
    EXPECT_LE(right(must_find(items, ItemKind::Label, LONG_TEXT)), right(area) + 0.01f)
        << "the vertical label wraps inside the widened area";
  }
}

TEST(WidgetPanels, PanelsStackInOrderAndKeepTheirSizes) {
  HeadlessHarness h;
  auto draw = [](Frame& f) {
    f.top_panel({.id = "top"}, [](Ui& ui) {
      ui.space(5);
      ui.horizontal([](Ui& row) { row.button("Start"); });
      ui.space(5);
    });
    f.bottom_panel({.id = "log", .default_size = 120.0f, .min_size = 90.0f, .resizable = true},
                   [](Ui& ui) { ui.label("log line"); });
    f.right_panel({.id = "help", .default_size = 290.0f, .min_size = 220.0f, .resizable = true},
                  [](Ui& ui) { ui.label("help"); });
    f.central_panel([](Ui& ui) { ui.label("centre"); });
  };
  // The first frame lets the panels measure and store their sizes; only the second frame is
  // checked.
  h.frame(draw);
  auto items = h.frame(draw);
  const DrawnItem& top = must_find(items, ItemKind::PanelBegin, "top");
  const DrawnItem& log = must_find(items, ItemKind::PanelBegin, "log");
  const DrawnItem& help = must_find(items, ItemKind::PanelBegin, "help");
  const DrawnItem& centre = must_find(items, ItemKind::PanelBegin, std::string(CENTRAL_PANEL_ID));
  // Top: margins, two spaces and one interactive line (plus the spacing after the row).
  EXPECT_FLOAT_EQ(top.extent.y, 8 + 5 + LINE + SPACING_DOWN + 5 + 8);
  EXPECT_EQ(top.extent.x, 980);
  EXPECT_FLOAT_EQ(log.extent.y, 120) << "a resizable panel starts at its default";
  EXPECT_FLOAT_EQ(bottom(log), 740);
  EXPECT_FLOAT_EQ(help.extent.x, 290);
  // The side panel runs from the top panel's bottom to the log panel's top, so the top and bottom
  // panels span the whole width.
  EXPECT_FLOAT_EQ(help.pos.y, bottom(top));
  EXPECT_FLOAT_EQ(bottom(help), log.pos.y);
  EXPECT_FLOAT_EQ(centre.extent.x, 980 - 290);
  // The central height is the display less the log panel and the top panel.
  EXPECT_FLOAT_EQ(centre.extent.y, 740 - 120 - top.extent.y);
}

TEST(WidgetPanels, DraggingTheInnerEdgeResizesWithinTheMinimum) {
  HeadlessHarness h;
  auto draw = [](Frame& f) {
    f.bottom_panel({.id = "log", .default_size = 120.0f, .min_size = 90.0f, .resizable = true},
                   [](Ui& ui) { ui.label("log line"); });
    f.central_panel([](Ui&) {});
  };
  h.frame(draw);
  // The log panel's top edge in a 740-high window at its default 120 points lies at 620; the press
  // lands one point below it, on the edge.
  float edge = 740 - 120;
  h.mouse_move({400, edge + 1});
  h.mouse_down({400, edge + 1});
  // Moving 60 points up should give a 180-point panel, checked within 1.5 points after four frames
  // deliver the moves.
  h.mouse_move({400, edge - 50});
  h.mouse_move({400, edge - 60});
  for (int i = 0; i < 4; ++i)
    h.frame(draw);
  EXPECT_NEAR(must_find(h.last_items(), ItemKind::PanelBegin, "log").extent.y, 180, 1.5f);
  // Moving to 730 would leave 10 points, below the 90-point minimum, so the height clamps to 90.
  h.mouse_move({400, 730});  // far below the minimum
  h.frame(draw);
  h.frame(draw);
  EXPECT_FLOAT_EQ(must_find(h.last_items(), ItemKind::PanelBegin, "log").extent.y, 90);
  h.mouse_up({400, 730});
  h.frame(draw);
  h.frame(draw);
  // After the release the clamped size stays rather than returning to the default.
  EXPECT_FLOAT_EQ(must_find(h.last_items(), ItemKind::PanelBegin, "log").extent.y, 90)
      << "kept after release";
}

TEST(WidgetPanels, APanelWithoutRoomDrawsNothing) {
  HeadlessHarness h({.display_size = {400, 300}});
  // Counts how often the central panel's body actually runs.
  int central_bodies = 0;
  auto draw = [&](Frame& f) {
    f.right_panel({.id = "help", .default_size = 290.0f, .min_size = 220.0f, .resizable = true}, [](Ui& ui) {
      ui.horizontal(
          [](Ui& row) { row.label("a row far wider than the whole window: " + std::string(80, 'w')); });
    });
    f.central_panel([&](Ui& ui) {
      ++central_bodies;
      ui.heading("Central heading");
      ui.button("Check");
    });
  };
  auto items = h.frame(draw);
  // In the first frame the help panel has its 290-point default, leaving 110 points for the
  // central body.
  EXPECT_EQ(central_bodies, 1) << "room in the first frame, beside the default width";
  // From then on the panel widens to its row, which is wider than the window, so it is held at the
  // full 400 and the central panel gets zero width.
  items = h.frames(2, draw);
  const DrawnItem& help = must_find(items, ItemKind::PanelBegin, "help");
  const DrawnItem& centre = must_find(items, ItemKind::PanelBegin, std::string(CENTRAL_PANEL_ID));
  EXPECT_FLOAT_EQ(help.extent.x, 400) << "the side panel takes the whole width";
  EXPECT_FLOAT_EQ(centre.extent.x, 0);
  // With zero width the central panel's body is not called and nothing is recorded inside it.
  EXPECT_TRUE(inside(items, ItemKind::PanelBegin, CENTRAL_PANEL_ID).empty()) << describe(items);
  EXPECT_EQ(central_bodies, 1) << "nothing of it is drawn, anywhere";
}

// ---- Collapsing sections ---------------------------------------------------------

TEST(WidgetCollapsing, DefaultOpenCountsOnlyTheFirstTime) {
  HeadlessHarness h;
  bool default_open = true;
  auto draw = [&](Ui& ui) {
    ui.collapsing(
        "device-1", default_open, [](Ui& header) { header.label("Device one"); },
        [](Ui& body) { body.label("details of one"); });
    ui.collapsing(
        "device-2", false, [](Ui& header) { header.label("Device two"); },
        [](Ui& body) { body.label("details of two"); });
  };
  auto items = h.central(draw);
  // The default only applies while the key has no stored state: device-1 opens, device-2 stays
  // closed.
  EXPECT_NE(find_item(items, ItemKind::Label, "details of one"), nullptr) << "starts open";
  EXPECT_EQ(find_item(items, ItemKind::Label, "details of two"), nullptr) << "starts closed";
  EXPECT_TRUE(must_find(items, ItemKind::CollapsingHeader, "device-1").selected);

  // After the first frame the stored state decides, so changing the default has no effect.
  default_open = false;  // no longer matters
  items = h.central(draw);
  EXPECT_NE(find_item(items, ItemKind::Label, "details of one"), nullptr);

  // Clicking the header's label does nothing; clicking the toggle opens the second.
  items = h.click_through(centre_of(must_find(items, ItemKind::Label, "Device two")),
                          [&](Frame& f) { f.central_panel(draw); });
  // The press on the header's label leaves the section closed.
  EXPECT_EQ(find_item(h.central(draw), ItemKind::Label, "details of two"), nullptr);
  // The CollapsingHeader item is the toggle; a click on it opens the section and stores that
  // state.
  h.click_through(centre_of(must_find(items, ItemKind::CollapsingHeader, "device-2")),
                  [&](Frame& f) { f.central_panel(draw); });
  items = h.central(draw);
  EXPECT_NE(find_item(items, ItemKind::Label, "details of two"), nullptr);
  const DrawnItem& toggle = must_find(items, ItemKind::CollapsingHeader, "device-2");
  // The header's label starts exactly at the toggle's right edge, with no spacing between them.
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "Device two").pos.x, right(toggle))
      << "no spacing after the toggle";
  EXPECT_GT(must_find(items, ItemKind::Label, "details of two").pos.x, toggle.pos.x)
      << "the body is indented";
}

TEST(WidgetCollapsing, TheKeyAloneNamesTheState) {
  HeadlessHarness h;
  auto section = [](Ui& ui) {
    ui.collapsing(
        "shared-key", false, [](Ui& header) { header.label("Header"); },
        [](Ui& body) { body.label("Body"); });
  };
  // First inside a scroll area of the central panel; opened there.
  auto in_scroll_area = [&](Frame& f) {
    // The scroll area's id does not become part of the section's state key.
    f.central_panel([&](Ui& ui) { ui.scroll_area({.id = "list"}, section); });
  };
  auto items = h.frame(in_scroll_area);
  EXPECT_EQ(find_item(items, ItemKind::Label, "Body"), nullptr);
  h.click_through(centre_of(must_find(items, ItemKind::CollapsingHeader, "shared-key")), in_scroll_area);
  // Then in another panel and another nesting: the same open state.
  items = h.frame([&](Frame& f) {
    // Same key in another panel and inside a vertical layout: it finds the state opened above.
    f.right_panel({.id = "side", .default_size = 300.0f}, [&](Ui& ui) { ui.vertical(section); });
    f.central_panel([](Ui&) {});
  });
  EXPECT_NE(find_item(items, ItemKind::Label, "Body"), nullptr);
  EXPECT_TRUE(must_find(items, ItemKind::CollapsingHeader, "shared-key").selected);
}

// An empty string works as a key like any other: open by its default, closed by a click.
TEST(WidgetCollapsing, AnEmptyKeyIsAKeyLikeAnyOther) {
  HeadlessHarness h;
  auto draw = [](Ui& ui) {
    ui.collapsing(
        "", true, [](Ui& header) { header.label("Nameless"); }, [](Ui& body) { body.label("Body"); });
  };
  auto items = h.central(draw);
  EXPECT_NE(find_item(items, ItemKind::Label, "Body"), nullptr);
  h.click_through(centre_of(must_find(items, ItemKind::CollapsingHeader, "")),
                  [&](Frame& f) { f.central_panel(draw); });
  EXPECT_EQ(find_item(h.central(draw), ItemKind::Label, "Body"), nullptr);
}

// ---- Scroll areas ----------------------------------------------------------------

TEST(WidgetScrollAreas, MaximumHeightAutoShrinkAndMinimum) {
  HeadlessHarness h;
  auto draw = [](Ui& ui) {
    ui.scroll_area({.id = "many", .max_height = 100.0f}, [](Ui& area) {
      for (int i = 0; i < 40; ++i)
        area.label("line " + std::to_string(i));
    });
    ui.scroll_area({.id = "few", .max_height = 300.0f}, [](Ui& area) {
      area.label("one");
      area.label("two");
    });
    ui.scroll_area({.id = "tiny max", .max_height = 20.0f}, [](Ui& area) {
      for (int i = 0; i < 10; ++i)
        area.label("row " + std::to_string(i));
    });
    ui.label("after");
  };
  // The first frame measures the content; the second uses the measured sizes for the checked
  // layout.
  h.central(draw);
  auto items = h.central(draw);
  auto area = [&](const char* id) { return must_find(items, ItemKind::ScrollAreaBegin, id); };
  // Forty lines exceed 100 points, so the area stops at its maximum height.
  EXPECT_FLOAT_EQ(area("many").extent.y, 100);
  EXPECT_EQ(area("many").max_height, 100.0f);
  // Two body lines and one spacing between them: 2 × 12.5 + 3 = 28 points.
  EXPECT_FLOAT_EQ(area("few").extent.y, 2 * BODY + SPACING_DOWN) << "shrinks to its content";
  EXPECT_LT(area("few").extent.x, 100) << "and to its content's width";
  // Ten rows exceed the 20-point maximum, so the area scrolls, and a scrolling area keeps at least
  // 64 points.
  EXPECT_FLOAT_EQ(area("tiny max").extent.y, SMALLEST_VIEW) << "a scrolled area keeps 64 points";
  // The label after the areas sits one normal spacing below the last one.
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "after").pos.y - bottom(area("tiny max")), SPACING_DOWN);
  // Only the area's own labels are recorded inside it, in order.
  EXPECT_EQ(texts_of(inside(items, ItemKind::ScrollAreaBegin, "few"), ItemKind::Label),
            (std::vector<std::string>{"one", "two"}));
}

TEST(WidgetScrollAreas, FixedAreaFillsTheRestAndSticksToTheBottom) {
  HeadlessHarness h({.display_size = {400, 300}});
  // Changed between frames to test that the view follows new lines.
  int lines = 30;
  auto draw = [&](Ui& ui) {
    ui.label("above");
    ui.scroll_area(
        {.id = "log", .auto_shrink_width = false, .auto_shrink_height = false, .stick_to_bottom = true},
        [&](Ui& area) {
          for (int i = 0; i < lines; ++i)
            area.label("entry " + std::to_string(i));
        });
  };
  // Warm-up frames let the area measure its content and settle at the bottom before anything is
  // checked.
  for (int i = 0; i < 3; ++i)
    h.central(draw);
  auto items = h.central(draw);
  const DrawnItem& area = must_find(items, ItemKind::ScrollAreaBegin, "log");
  // A fixed area fills the width: 400 less the 8-point margins on both sides.
  EXPECT_FLOAT_EQ(area.extent.x, 400 - 16);
  EXPECT_FLOAT_EQ(bottom(area), 300 - 8) << "down to the panel's margin";
  // A line counts as visible when it lies within the area's top and bottom, with half a point of
  // tolerance.
  auto last_visible = [&](const std::vector<DrawnItem>& frame, int line) {
    const DrawnItem& entry = must_find(frame, ItemKind::Label, "entry " + std::to_string(line));
    return entry.pos.y >= area.pos.y - 0.5f && bottom(entry) <= bottom(area) + 0.5f;
  };
  EXPECT_TRUE(last_visible(items, lines - 1)) << "starts at the end";
  // Five more lines: after a few frames the new last one must be in view.
  lines = 35;
  for (int i = 0; i < 3; ++i)
    h.central(draw);
  EXPECT_TRUE(last_visible(h.central(draw), lines - 1)) << "follows new content";
}

// The space a scroll area is given changes between frames: the window is made
// smaller and larger, the content grows past what fits.
TEST(WidgetScrollAreas, AShrinkingAreaStopsAtTheSpaceLeftScrollsAndKeepsItsOffset) {
  HeadlessHarness h({.display_size = {400, 300}});
  int rows = 5;
  auto draw = [&](Ui& ui) {
    ui.label("above");
    ui.scroll_area({.id = "results"}, [&](Ui& area) {
      for (int i = 0; i < rows; ++i)
        area.label("row " + std::to_string(i));
    });
  };
  auto items = h.frames(3, [&](Frame& f) { f.central_panel(draw); });
  // Each row takes a body line plus spacing; five rows give 5 × 15.5 - 3 = 74.5 points with no
  // spacing after the last.
  const float line = BODY + SPACING_DOWN;
  EXPECT_NEAR(must_find(items, ItemKind::ScrollAreaBegin, "results").extent.y, 5 * line - SPACING_DOWN, 1.0f)
      << "as tall as its content while it fits";

  rows = 60;
  // The height shrinks and then grows again, so the area must track both directions.
  for (float height : {300.0f, 200.0f, 260.0f}) {
    h.set_display_size({400, height});
    for (int frame = 0; frame < 3; ++frame) {
      items = h.central(draw);
      const DrawnItem& area = must_find(items, ItemKind::ScrollAreaBegin, "results");
      // Even in the first frame after a resize the area must not pass the panel's bottom margin.
      EXPECT_LE(bottom(area), height - 8 + 0.01f) << "frame " << frame << " at height " << height;
      // From the second frame at a height, the 60 rows overflow and a scroll bar is shown.
      if (frame > 0) {
        EXPECT_TRUE(area.scroll_bar);
      }
    }
  }
  const DrawnItem area = must_find(items, ItemKind::ScrollAreaBegin, "results");
  // Without input the area stays at the top.
  EXPECT_FLOAT_EQ(area.scroll_offset, 0);
  // The wheel scrolls it, and the offset stays without further input.
  h.wheel(centre_of(area), -2);
  h.central(draw);
  items = h.frames(3, [&](Frame& f) { f.central_panel(draw); });
  const float wheeled = must_find(items, ItemKind::ScrollAreaBegin, "results").scroll_offset;
  EXPECT_GT(wheeled, 20);
  EXPECT_LT(must_find(items, ItemKind::Label, "row 0").pos.y, area.pos.y) << "the content moved up";
  // So does dragging the content upwards.
  Vec2 at = centre_of(area);
  h.mouse_move(at);
  h.mouse_down(at);
  for (int i = 1; i <= 5; ++i)
    h.mouse_move({at.x, at.y - 10.0f * static_cast<float>(i)});
  h.mouse_up({at.x, at.y - 50});
  // Frames for the harness to hand over the queued mouse events and for the offset to settle.
  for (int i = 0; i < 9; ++i)
    h.central(draw);
  const float dragged = must_find(h.last_items(), ItemKind::ScrollAreaBegin, "results").scroll_offset;
  EXPECT_NEAR(dragged, wheeled + 50, 1.0f);
}

TEST(WidgetScrollAreas, ContentWrapsAtTheWidthOfThisFrame) {
  HeadlessHarness h({.display_size = {900, 400}});
  auto draw = [&](Ui& ui) {
    ui.scroll_area({.id = "results"}, [&](Ui& area) {
      area.label(LONG_TEXT);
      area.horizontal([](Ui& row) {
        row.label("https://host");
        row.right_to_left([](Ui& end) { end.label("12:00:00", {.size = 10.0f}); });
      });
      area.label("the end");
    });
  };
  // Widths shrink and grow and end at 900 again, so wrapping at a width kept from an earlier frame
  // would show.
  for (float width : {900.0f, 400.0f, 650.0f, 300.0f, 900.0f}) {
    h.set_display_size({width, 400});
    auto items = h.central(draw);
    SCOPED_TRACE("window " + std::to_string(width) + " wide");
    const DrawnItem& text = must_find(items, ItemKind::Label, LONG_TEXT);
    EXPECT_LE(right(text), width - 8 + 0.01f) << "wrapped at this frame's width";
    // Its right edge also lies within 80 points of the edge, so the wrap used nearly the whole
    // width.
    EXPECT_GT(right(text), width - 8 - 80) << "and not at an older, narrower one";
    // The right-to-left time label ends at the inner right edge in every width.
    EXPECT_FLOAT_EQ(right(must_find(items, ItemKind::Label, "12:00:00")), width - 8) << "at the right edge";
  }
}

// ---- Grids -----------------------------------------------------------------------

TEST(WidgetGrids, CellsGoAcrossAndRowsDown) {
  HeadlessHarness h;
  auto draw = [](Ui& ui) {
    ui.grid({.id = "g_dev", .columns = 2, .spacing = {14, 3}, .striped = true}, [](Ui& grid) {
      grid.label("Host:");
      grid.label("receiver.local");
      grid.end_row();
      grid.label("Port:");
      grid.label("8009", {.monospace = true});
      grid.end_row();
    });
  };
  // The first frame measures the columns; the second is checked.
  h.central(draw);
  auto items = h.central(draw);
  const DrawnItem& host = must_find(items, ItemKind::Label, "Host:");
  const DrawnItem& value = must_find(items, ItemKind::Label, "receiver.local");
  const DrawnItem& port = must_find(items, ItemKind::Label, "Port:");
  const DrawnItem& number = must_find(items, ItemKind::Label, "8009");
  EXPECT_FLOAT_EQ(value.pos.y, host.pos.y);
  // The second column starts about 14 points, the column spacing, after the first column's cell.
  EXPECT_NEAR(value.pos.x - right(host), 14, 1.0f) << "the column spacing";
  EXPECT_FLOAT_EQ(port.pos.x, host.pos.x);
  EXPECT_FLOAT_EQ(number.pos.x, value.pos.x);
  // Rows are about 3 points apart, the row spacing given.
  EXPECT_NEAR(port.pos.y - bottom(host), 3, 1.0f) << "the row spacing";
  EXPECT_EQ(items_of(items, ItemKind::GridEndRow).size(), 2u);
  // Six recorded items in the grid: four labels and two row ends.
  EXPECT_EQ(inside(items, ItemKind::GridBegin, "g_dev").size(), 6u);
}

// ---- Input -----------------------------------------------------------------------

TEST(WidgetInput, ButtonReportsItsClickOnceAndNeverWhileDisabled) {
  HeadlessHarness h;
  int clicks = 0, disabled_clicks = 0;
  std::vector<int> clicked_in;
  int frame_number = 0;
  auto draw = [&](Frame& f) {
    ++frame_number;
    f.central_panel([&](Ui& ui) {
      if (ui.button("Go", {.fill = Rgb{40, 120, 60}})) {
        ++clicks;
        clicked_in.push_back(frame_number);
      }
      // Items drawn in the disabled scope are recorded as disabled and report no click.
      ui.enabled_scope(false, [&](Ui& off) {
        if (off.button("Check")) ++disabled_clicks;
      });
    });
  };
  auto items = h.frame(draw);
  const DrawnItem go = must_find(items, ItemKind::Button, "Go");
  const DrawnItem check = must_find(items, ItemKind::Button, "Check");
  EXPECT_EQ(go.fill, (Rgb{40, 120, 60}));
  EXPECT_FALSE(check.enabled);
  EXPECT_TRUE(go.enabled);

  // The press reaches frame 2 and the release frame 3.
  h.click(centre_of(go));
  h.frame(draw);
  EXPECT_EQ(clicks, 0) << "pressed, not yet released";
  h.frame(draw);
  // The click is reported only in frame 3, the frame of the release.
  EXPECT_EQ(clicked_in, (std::vector<int>{3})) << "reported in the frame of the release";
  h.frame(draw);
  EXPECT_EQ(clicks, 1);

  // A full click on the disabled button must still not count.
  h.click_through(centre_of(check), draw);
  h.frame(draw);
  EXPECT_EQ(disabled_clicks, 0);
}

TEST(WidgetInput, EnterReachesTheFrameForOneFrame) {
  HeadlessHarness h;
  std::vector<bool> seen;
  auto draw = [&](Frame& f) {
    seen.push_back(f.enter_pressed());
    f.central_panel([](Ui&) {});
  };
  h.frame(draw);
  // Runs a frame with Enter down; the frames before and after must not see it.
  h.enter_through(draw);
  h.frame(draw);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

TEST(WidgetInput, TypingEditsTheFieldAndEnterTakesItsFocus) {
  HeadlessHarness h;
  std::string url;
  TextFieldResponse response;
  bool enter = false;
  auto draw = [&](Frame& f) {
    enter = f.enter_pressed();
    f.central_panel([&](Ui& ui) {
      ui.horizontal([&](Ui& row) {
        row.label("URL:");
        response = row.text_field("url", url, "192.168.1.20:8008", 300);
      });
    });
  };
  auto items = h.frame(draw);
  const DrawnItem& field = must_find(items, ItemKind::TextField, "192.168.1.20:8008");
  EXPECT_FLOAT_EQ(field.extent.x, 300);
  EXPECT_FLOAT_EQ(field.extent.y, LINE);
  EXPECT_EQ(field.id, "url");

  // Clicking the field gives it focus, reported through the response.
  h.click_through(centre_of(field), draw);
  EXPECT_TRUE(response.has_focus);
  // A multi-byte symbol checks that typed UTF-8 reaches the string whole.
  h.type_through("10.0.0.5 ✓", draw);
  EXPECT_TRUE(response.changed);
  EXPECT_EQ(url, "10.0.0.5 ✓");
  EXPECT_EQ(must_find(h.last_items(), ItemKind::TextField, "192.168.1.20:8008").value, url);
  EXPECT_FALSE(response.lost_focus);

  h.enter_through(draw);
  EXPECT_TRUE(enter);
  // Enter takes the focus in the same frame it is seen, and lost_focus is set once.
  EXPECT_TRUE(response.lost_focus) << "Enter ends the editing in the same frame";
  EXPECT_FALSE(response.has_focus);
  h.frame(draw);
  EXPECT_FALSE(response.lost_focus) << "reported once";
}

// Keys as scripted input and remote desktops send them: every transition in
// one burst, between two frames.
void type_like_a_keyboard(HeadlessHarness& h, std::string_view text) {
  for (char c : text) {
    // Only letters and digits get key presses, with the upper-case character as key code; every
    // character still goes through type_text, so spaces and punctuation arrive as text only.
    const bool has_key = std::isalnum(static_cast<unsigned char>(c)) != 0;
    const int code = std::toupper(static_cast<unsigned char>(c));
    if (has_key) h.key(code, true);
    h.type_text(std::string(1, c));
    if (has_key) h.key(code, false);
  }
}

// Frames until the harness has handed over all queued keys; the items of the last.
std::vector<DrawnItem> drain_keys(HeadlessHarness& h, const HeadlessHarness::FrameBody& draw) {
  // At least one frame always runs; the loop stops early once no keys are queued, and the
  // 200-frame cap keeps a harness that never empties its queue from hanging.
  std::vector<DrawnItem> items = h.frame(draw);
  for (int i = 0; i < 200 && h.keyboard_pending(); ++i)
    items = h.frame(draw);
  EXPECT_FALSE(h.keyboard_pending());
  return items;
}

TEST(WidgetInput, InstantTapsOfEnterEachReachTheFrame) {
  HeadlessHarness h;
  int enters = 0;
  auto draw = [&](Frame& f) {
    if (f.enter_pressed()) ++enters;
    f.central_panel([](Ui&) {});
  };
  h.frame(draw);
  // Twenty presses are queued before any frame runs; each must reach a frame as its own Enter.
  for (int i = 0; i < 20; ++i)
    h.press_enter();
  drain_keys(h, draw);
  EXPECT_EQ(enters, 20);
}

// Each test starts from a frame with the field drawn, then clicks it so the field has focus before
// any key is sent.
class FieldEditing : public testing::Test {
 protected:
  void SetUp() override {
    auto items = h_.frame(draw_);
    h_.click_through(centre_of(must_find(items, ItemKind::TextField, "hint")), draw_);
    ASSERT_TRUE(focused_);
  }

  std::string text_;
  bool focused_ = false;
  HeadlessHarness h_;
  // Every frame stores whether the field has focus, which SetUp asserts after its click.
  HeadlessHarness::FrameBody draw_ = [this](Frame& f) {
    f.central_panel([&](Ui& ui) {
      ui.horizontal([&](Ui& row) { focused_ = row.text_field("url", text_, "hint", 300).has_focus; });
    });
  };
};

TEST_F(FieldEditing, CtrlAThenTypingReplacesTheText) {
  type_like_a_keyboard(h_, "old text");
  drain_keys(h_, draw_);
  ASSERT_EQ(text_, "old text");
  // Ctrl held across a tap of A selects all the text, so the next typed characters replace it.
  h_.key(detail::KEY_LEFT_CONTROL, true);
  h_.tap_key(detail::KEY_A);
  h_.key(detail::KEY_LEFT_CONTROL, false);
  type_like_a_keyboard(h_, "new");
  drain_keys(h_, draw_);
  EXPECT_EQ(text_, "new");
}

TEST_F(FieldEditing, EditingKeysKeepTheirPlaceAmongTypedCharacters) {
  // Worked through: abc, Backspace gives ab, d gives abd, Home then x gives xabd, End then y gives
  // xabdy.
  type_like_a_keyboard(h_, "abc");
  h_.tap_key(detail::KEY_BACKSPACE);
  type_like_a_keyboard(h_, "d");
  h_.tap_key(detail::KEY_HOME);
  type_like_a_keyboard(h_, "x");
  h_.tap_key(detail::KEY_END);
  type_like_a_keyboard(h_, "y");
  drain_keys(h_, draw_);
  EXPECT_EQ(text_, "xabdy");
}

TEST(WidgetInput, ComboBoxOpensItsMenuAndASelectableReportsTheChoice) {
  HeadlessHarness h;
  std::string chosen;
  auto draw = [&](Frame& f) {
    f.central_panel([&](Ui& ui) {
      ui.combo_box("iface", "All interfaces", 260, [&](Ui& menu) {
        if (menu.selectable("All interfaces", true)) chosen = "all";
        if (menu.selectable("Ethernet — 192.168.1.20", false)) chosen = "eth";
      });
      ui.label("below the combo box");
    });
  };
  auto items = h.frame(draw);
  const DrawnItem combo = must_find(items, ItemKind::ComboBox, "All interfaces");
  EXPECT_FALSE(combo.selected);
  EXPECT_FLOAT_EQ(combo.extent.x, 260);
  // While closed, the combo box records none of its choices.
  EXPECT_EQ(find_item(items, ItemKind::Selectable, "All interfaces"), nullptr);
  items = h.click_through(centre_of(combo), draw);
  // After the click one more frame is needed before the open list's items are recorded.
  items = h.frame(draw);
  ASSERT_NE(find_item(items, ItemKind::Selectable, "Ethernet — 192.168.1.20"), nullptr) << describe(items);
  EXPECT_TRUE(must_find(items, ItemKind::Selectable, "All interfaces").selected);
  const DrawnItem& first_choice = must_find(items, ItemKind::Selectable, "All interfaces");
  // The list begins at most 20 points below the box's bottom edge, so it opens just under it.
  EXPECT_GE(first_choice.pos.y, bottom(combo)) << "the list opens below the box";
  EXPECT_LT(first_choice.pos.y, bottom(combo) + 20) << "and starts at its top";
  // The open list floats over the layout: the next label stays one spacing below the box.
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "below the combo box").pos.y - bottom(combo),
                  SPACING_DOWN)
      << "the open list does not move what follows";
  h.click_through(centre_of(must_find(items, ItemKind::Selectable, "Ethernet — 192.168.1.20")), draw);
  EXPECT_EQ(chosen, "eth");
}

// ---- Long texts -------------------------------------------------------------------

// What a peer can make the program show: a compact JSON reply of 10 MiB (it
// breaks after its punctuation) and one word of 10 MiB (it breaks anywhere).
const std::size_t TEN_MIB = 10 * 1024 * 1024;

// Appends a fixed 15-byte quoted element while room for another remains, then closes the array,
// giving a text near `size`; e.g. for 40: 10 bytes, then 25, then stop since 25 + 16 ≥ 40, and 32
// after closing.
std::string json_reply(std::size_t size) {
  std::string text = "{\"items\":[";
  while (text.size() + 16 < size)
    text += "\"vantoro_test\",";
  text += "\"end\"]}";
  return text;
}

struct LongText {
  const char* name;
  std::string text;
};

// A function-local static, built on the first call and shared by both long-text tests.
const std::vector<LongText>& long_texts() {
  static const std::vector<LongText> texts = {{"json reply", json_reply(TEN_MIB)},
                                              {"one word", std::string(TEN_MIB, 'x')}};
  return texts;
}

TEST(WidgetLongTexts, TenMebibytesWrapWholeAndOnlyTheVisibleLinesAreDrawn) {
  // Checked with and without renderer vertex offsets, the second case needing each draw list below
  // 64 K vertices.
  for (bool large_lists : {true, false}) {
    for (const LongText& long_text : long_texts()) {
      SCOPED_TRACE(std::string(long_text.name) +
                   (large_lists ? ", large draw lists" : ", 16-bit draw lists"));
      HeadlessHarness h({.display_size = {980, 740}, .renderer_has_vtx_offset = large_lists});
      auto draw = [&](Ui& ui) {
        ui.label("before");
        ui.scroll_area(
            {.id = "log", .auto_shrink_width = false, .auto_shrink_height = false, .stick_to_bottom = true},
            [&](Ui& area) {
              area.label(long_text.text, {.size = 11.0f, .monospace = true});
              area.label("after the long text");
            });
      };
      h.central(draw);
      h.central(draw);
      auto items = h.central(draw);
      const DrawnItem* long_label = nullptr;
      // The long label is found by its length, which the short labels cannot share.
      for (const DrawnItem& item : items)
        if (item.kind == ItemKind::Label && item.text.size() == long_text.text.size()) long_label = &item;
      ASSERT_NE(long_label, nullptr);
      const DrawnItem& area = must_find(items, ItemKind::ScrollAreaBegin, "log");
      EXPECT_LE(right(*long_label), right(area) + 0.01f) << "wrapped at the area's width";
      // Every character stands on some line: the label is as tall as all of them.
      float advance = 0;
      // Reads the advance of 'x' in the font at index 8, the one the assertion's message names
      // monospace 11.
      h.central([&](Ui&) { advance = ImGui::GetIO().Fonts->Fonts[8]->GetCharAdvance('x'); });
      ASSERT_GT(advance, 5.0f) << "monospace 11";
      // Characters per line times line count bound the height; e.g. a 950-point label with a
      // 6.6-point advance holds 143 per line, and 10 MiB needs 73 327 lines, at least 806 597
      // points.
      const float per_line = std::floor(long_label->extent.x / advance);
      EXPECT_GE(long_label->extent.y,
                11.0f * std::ceil(static_cast<float>(long_text.text.size()) / per_line));
      EXPECT_TRUE(area.scroll_bar);
      // Stuck to the bottom: the offset comes within 100 points of the largest possible.
      EXPECT_GT(area.scroll_offset, long_label->extent.y - area.extent.y - 100) << "stuck to the end";
      const DrawnItem& after = must_find(items, ItemKind::Label, "after the long text");
      EXPECT_GT(after.visible_extent.y, 0) << "the end is in view";
      const auto stats = h.draw_stats();
      // Only the lines the area shows are submitted, not all ten million characters.
      EXPECT_LT(stats.characters, 30'000u) << "only what the area shows";
      EXPECT_LT(stats.largest_list, 65'536u);
    }
  }
}

// In a row the label stays one line; what is drawn is cut to the panel's region.
TEST(WidgetLongTexts, AOneLineLabelIsCutToTheRegionAndTheRightToLeftPartStopsAtIt) {
  for (const LongText& long_text : long_texts()) {
    SCOPED_TRACE(long_text.name);
    HeadlessHarness h({.display_size = {700, 300}});
    auto draw = [&](Ui& ui) {
      ui.horizontal([&](Ui& row) {
        row.label(long_text.text, {.monospace = true, .strong = true});
        row.right_to_left([](Ui& end) { end.label("12:00:00", {.size = 10.0f}); });
      });
      ui.label("below");
    };
    h.central(draw);
    auto items = h.central(draw);
    const DrawnItem* url = find_item(items, ItemKind::Label, long_text.text);
    ASSERT_NE(url, nullptr);
    // Measured whole: ten million characters are far wider than a million points.
    EXPECT_GT(url->extent.x, 1'000'000) << "one line, measured whole";
    EXPECT_FLOAT_EQ(url->extent.y, MONO);
    // Drawn from the panel's left margin across the 684-point inner width, and no further than the
    // window.
    EXPECT_GE(url->visible_extent.x, 700 - 16) << "shown to the panel's edge";
    EXPECT_LE(url->visible_pos.x + url->visible_extent.x, 700) << "and not past it";
    const DrawnItem& time = must_find(items, ItemKind::Label, "12:00:00");
    // No room is left, so the time label is cut to nothing rather than drawn over the long text.
    EXPECT_FLOAT_EQ(time.visible_extent.x, 0) << "no room left of the long text: cut, not drawn over it";
    EXPECT_LT(h.draw_stats().characters, 2'000u);
  }
}

TEST(WidgetLongTexts, ATextIsLaidOutOnceWhileItStaysTheSame) {
  HeadlessHarness h({.display_size = {800, 600}});
  std::string text = json_reply(TEN_MIB);
  float width = 500;
  auto draw = [&](Ui& ui) {
    ui.scroll_area({.id = "area", .auto_shrink_width = false}, [&](Ui& area) {
      area.vertical([&](Ui& column) {
        column.label(text);
        column.label("a short line");
      });
    });
  };
  auto in_width = [&](Frame& f) {
    // The side panel takes 300 points, leaving 500 for the central panel.
    f.right_panel({.id = "side", .default_size = 800 - width}, [](Ui&) {});
    f.central_panel(draw);
  };
  // The first frame has no scroll bar yet, the second one does: a new width.
  h.frames(2, in_width);
  const std::size_t first = h.text_layouts_computed();
  for (int i = 0; i < 10; ++i)
    h.frame(in_width);
  EXPECT_EQ(h.text_layouts_computed(), first) << "found again, frame after frame";
  // One character in the middle changes, so exactly one new layout follows, and none after it.
  text[TEN_MIB / 2] = '!';
  h.frame(in_width);
  EXPECT_EQ(h.text_layouts_computed(), first + 1) << "one character changed";
  h.frame(in_width);
  EXPECT_EQ(h.text_layouts_computed(), first + 1);
}

// A label drawn with the digest its owner took is the same label: the same
// place, size and lines, found under the same layout as the plain one.
TEST(WidgetLongTexts, ALabelWithItsDigestIsTheLabelOfItsText) {
  HeadlessHarness h({.display_size = {800, 600}});
  // A 64 KiB reply: long enough to wrap into many lines, short enough for a quick layout.
  std::string text = json_reply(64 * 1024);
  auto draw = [&](Ui& ui) {
    ui.vertical([&](Ui& column) {
      column.label(text, {.size = 11.0f});
      column.label(gui::digested(text), {.size = 11.0f});
    });
  };
  const std::size_t before = h.text_layouts_computed();
  h.central(draw);
  // The plain and the digested label of the same text share one computed layout.
  EXPECT_EQ(h.text_layouts_computed(), before + 1) << "one layout for both";
  const auto items = items_of(h.central(draw), ItemKind::Label);
  EXPECT_EQ(h.text_layouts_computed(), before + 1) << "and kept";
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text, text);
  EXPECT_EQ(items[1].extent, items[0].extent);
  EXPECT_GT(items[1].extent.y, 11.0f * 50) << "wrapped into many lines";
  EXPECT_FLOAT_EQ(items[1].pos.x, items[0].pos.x);
  // Another text of the same length, with its own digest: laid out anew.
  std::replace(text.begin(), text.end(), ',', '\n');
  const auto changed =
      items_of(h.central([&](Ui& ui) { ui.label(gui::digested(text), {.size = 11.0f}); }), ItemKind::Label);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].text, text);
  EXPECT_GT(changed[0].extent.y, items[0].extent.y) << "a line per item now";
}

// A frame full of the longest lines the log holds, drawn by a renderer that
// takes no more than 64 K vertices a draw list.
TEST(WidgetLongTexts, AWindowFullOfTextStaysWithinSixteenBitDrawLists) {
  HeadlessHarness h({.display_size = {1800, 1000}, .renderer_has_vtx_offset = false});
  // Prefix and 255 repeated characters, with the index appended so each of the 600 labels differs.
  const std::string name = "[12:00:00] \u2713 MDNS FROM VANTORO FOUND: " + std::string(255, 'w');
  auto draw = [&](Ui& ui) {
    ui.scroll_area({.id = "log", .auto_shrink_width = false, .auto_shrink_height = false}, [&](Ui& area) {
      for (int i = 0; i < 600; ++i)
        area.label(name + std::to_string(i), {.size = 9.0f, .monospace = true});
    });
  };
  h.central(draw);
  auto items = h.central(draw);
  EXPECT_EQ(items_of(items, ItemKind::Label).size(), 600u);
  // The largest draw list must stay below 65 536 vertices for a renderer without vertex offsets.
  EXPECT_LT(h.draw_stats().largest_list, 65'536u);
}

// ---- Labels out of view -------------------------------------------------------------
// A long list in a scroll area, most of it out of view, as the event log is.

void expect_same_labels(const std::vector<DrawnItem>& seen, const std::vector<DrawnItem>& expected) {
  // Labels are compared pairwise in order, after both frames are checked to hold the same number.
  const auto a = items_of(seen, ItemKind::Label), b = items_of(expected, ItemKind::Label);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("label " + std::to_string(i) + ": " + describe(a[i]) + " against " + describe(b[i]));
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].colour, b[i].colour);
    EXPECT_EQ(a[i].pos, b[i].pos);
    EXPECT_EQ(a[i].extent, b[i].extent);
    EXPECT_EQ(a[i].visible_pos, b[i].visible_pos);
    EXPECT_EQ(a[i].visible_extent, b[i].visible_extent);
  }
}

// Whatever the lines out of view turn into, the frame records and draws what a
// window that never saw them before records and draws for the same lines.
TEST(WidgetLabelsOutOfView, AWindowThatDrewTheListBeforeShowsWhatAFreshOneShows) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i)
    lines.push_back("line " + std::to_string(1000 + i) + " " +
                    std::string(static_cast<std::size_t>(i % 7) * 9, 'w') + " of the list");
  Vec2 display{500, 300};
  auto draw = [&](Ui& ui) {
    ui.scroll_area(
        {.id = "log", .auto_shrink_width = false, .auto_shrink_height = false, .stick_to_bottom = true},
        [&](Ui& area) {
          for (const std::string& line : lines)
            area.label(line, {.size = 11.0f, .monospace = true});
        });
  };
  HeadlessHarness warm({.display_size = display});
  for (int i = 0; i < 4; ++i)
    warm.central(draw);
  // After four frames stuck to the bottom, the first label has no visible height.
  ASSERT_EQ(items_of(warm.last_items(), ItemKind::Label).front().visible_extent.y, 0)
      << "the first is out of view";

  // Each change mutates the shared lines or display size; changes pile up, so each check covers
  // all of them so far.
  struct Change {
    const char* name;
    std::function<void()> apply;
  } changes[] = {
      {"a line out of view takes line feeds, its length kept",
       [&] {
         // Every fifth byte from index 4 becomes a line feed, so the length is kept while the
         // lines change.
         for (std::size_t at = 4; at < lines[3].size(); at += 5)
           lines[3][at] = '\n';
       }},
      {"a line out of view grows and wraps",
       [&] {
         for (int i = 0; i < 12; ++i)
           lines[10] += " and more words";
       }},
      {"the oldest line leaves and a new one comes in",
       [&] {
         lines.erase(lines.begin());
         lines.push_back("line 1200, the newest");
       }},
      {"the window narrows: every line wraps anew",
       [&] {
         display = {360, 300};
       }},
      {"the window widens again",
       [&] {
         display = {700, 300};
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply();
    warm.set_display_size(display);
    std::vector<DrawnItem> seen;
    for (int i = 0; i < 3; ++i)
      seen = warm.central(draw);
    // A new harness that never drew the list, at the same display size, gives what the warm one
    // should match.
    HeadlessHarness fresh({.display_size = display});
    std::vector<DrawnItem> expected;
    for (int i = 0; i < 3; ++i)
      expected = fresh.central(draw);
    expect_same_labels(seen, expected);
    // Equal vertex and character counts show both windows drew the same, not only recorded the
    // same.
    EXPECT_EQ(warm.draw_stats().vertices, fresh.draw_stats().vertices);
    EXPECT_EQ(warm.draw_stats().characters, fresh.draw_stats().characters);
  }
}

// The first line, out of view for many frames, is scrolled back into view: it
// is drawn on all its rows in its own colour.
TEST(WidgetLabelsOutOfView, ALineScrolledIntoViewIsDrawnWrappedInItsColour) {
  const Rgb marked{250, 20, 30};
  std::string first = "the first line,";
  for (int i = 0; i < 12; ++i)
    first += " long enough to wrap";
  HeadlessHarness h({.display_size = {400, 300}});
  auto draw = [&](Ui& ui) {
    ui.scroll_area(
        {.id = "log", .auto_shrink_width = false, .auto_shrink_height = false, .stick_to_bottom = true},
        [&](Ui& area) {
          area.label(first, {.size = 11.0f, .colour = marked, .monospace = true});
          for (int i = 0; i < 150; ++i)
            area.label("entry " + std::to_string(i), {.size = 11.0f, .monospace = true});
        });
  };
  std::vector<DrawnItem> items;
  for (int i = 0; i < 12; ++i)
    items = h.central(draw);
  DrawnItem line = must_find(items, ItemKind::Label, first);
  // Rows the first label wraps into: its height over the 11-point line.
  const float rows = line.extent.y / 11.0f;
  ASSERT_GE(rows, 3.0f) << describe(line);
  EXPECT_EQ(line.visible_extent.y, 0) << "out of view at the end of the list";
  // While out of view the line produces no vertices in its colour.
  EXPECT_TRUE(h.vertices_in(marked).empty());

  const DrawnItem area = must_find(items, ItemKind::ScrollAreaBegin, "log");
  // Scrolls up ten wheel steps a frame until the line is wholly in view, for at most 60 frames.
  for (int i = 0; i < 60 && line.visible_extent.y < line.extent.y; ++i) {
    h.wheel(centre_of(area), 10);
    items = h.central(draw);
    line = must_find(items, ItemKind::Label, first);
  }
  ASSERT_EQ(line.visible_extent.y, line.extent.y) << "scrolled to the top: " << describe(line);
  EXPECT_EQ(line.colour, marked);
  const std::vector<Vec2> glyphs = h.vertices_in(marked);
  ASSERT_FALSE(glyphs.empty()) << "drawn once in view";
  float top = FLT_MAX, low = -FLT_MAX;
  for (const Vec2& v : glyphs) {
    top = std::min(top, v.y);
    low = std::max(low, v.y);
  }
  EXPECT_GE(top, line.pos.y - 1);
  EXPECT_LE(low, bottom(line) + 1);
  // The colour's vertices span more than all rows but one, so glyphs reach the first and the last
  // row.
  EXPECT_GT(low - top, (rows - 1) * 11.0f) << "on every row of the label";
}

// ---- Painting, repaint -------------------------------------------------------------

TEST(WidgetPainting, CirclesTakeNoSpaceAndAllocationDoes) {
  HeadlessHarness h;
  Vec2 centre;
  Vec2 cursor;
  auto items = h.central([&](Ui& ui) {
    ui.horizontal([&](Ui& row) {
      cursor = row.cursor();
      // allocate returns the centre of the 12 by 12 area it reserves, 6 points in from its corner.
      centre = row.allocate({12, 12});
      row.paint_filled_circle(centre, 5, Rgb{60, 210, 90});
      row.paint_stroked_circle(centre, 5, 1, Rgb{0, 0, 0});
      row.label("RX");
    });
  });
  const DrawnItem area = items_of(items, ItemKind::Allocation).at(0);
  EXPECT_FLOAT_EQ(area.pos.x, cursor.x);
  EXPECT_FLOAT_EQ(centre.x, area.pos.x + 6);
  EXPECT_FLOAT_EQ(centre.y, area.pos.y + 6);
  const DrawnItem dot = items_of(items, ItemKind::FilledCircle).at(0);
  EXPECT_EQ(dot.pos, centre);
  EXPECT_EQ(dot.size, 5);
  EXPECT_EQ(dot.colour, (Rgb{60, 210, 90}));
  EXPECT_EQ(items_of(items, ItemKind::StrokedCircle).at(0).stroke_width, 1);
  // The label starts one spacing after the allocation, so the circles painted there added no
  // width.
  EXPECT_FLOAT_EQ(must_find(items, ItemKind::Label, "RX").pos.x, right(area) + SPACING_ACROSS)
      << "the circles took no room";
}

TEST(WidgetFrame, TheShortestRepaintRequestOfTheFrameCounts) {
  HeadlessHarness h;
  h.frame([](Frame& f) { f.central_panel([](Ui&) {}); });
  // Without a request the harness reports no repaint time.
  EXPECT_FALSE(h.repaint_request().has_value());
  h.frame([](Frame& f) {
    f.request_repaint_after(80ms);
    f.request_repaint_after(30ms);
    f.central_panel([](Ui& ui) { ui.spinner(); });
  });
  // Of the two requests in a frame the shorter, 30 ms, is kept.
  EXPECT_EQ(h.repaint_request(), 30ms);
  // A spinner is as high as an interactive line.
  EXPECT_FLOAT_EQ(items_of(h.last_items(), ItemKind::Spinner).at(0).extent.y, LINE);
}

}  // namespace
}  // namespace lumisk::gui
