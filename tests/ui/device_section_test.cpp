/*
 * Checks how draw_device_list renders the device list in a headless UI: a placeholder for an empty
 * list, then one collapsing card per device, with glyph, title, address and detail labels in its
 * header and a details grid that is drawn only while the card is open. Each test draws frames
 * through the fixture's harness and then inspects the flat list of drawn items by kind, text,
 * colour, size and position. choose_card_style is held to the same expectations that the drawn
 * header must meet. The toggle tests click a header and redraw to show that the open state carries
 * over between frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/headless.hpp"
#include "ui/device_section.hpp"

namespace lumisk::ui {
namespace {

using gui::DrawnItem;
using gui::ItemKind;
using gui::Rgb;

// Builds a live device with a fixed name, hostname, port, one address and a detail text; tests
// change single fields of this copy, so every expected string below starts from these values.
Device device(std::string key) {
  Device d;
  d.key = std::move(key);
  d.friendly_name = "Living Room";
  d.hostname = "lr-1.local";
  d.port = 8009;
  d.addresses = {"10.0.0.7"};
  d.detail = "seen 2s ago";
  d.alive = true;
  return d;
}

// Takes the texts of the Label items in drawing order, which is what the expected string vectors
// compare against.
std::vector<std::string> texts(const std::vector<DrawnItem>& items) {
  return gui::texts_of(items, ItemKind::Label);
}

class DeviceSection : public testing::Test {
 protected:
  // Draws one frame in the harness's central panel and returns what was drawn; the harness lives
  // as long as the fixture, so UI state such as a card's open flag carries from one call to the
  // next within a test.
  std::vector<DrawnItem> draw(const std::vector<Device>& devices, bool scanning = false) {
    return harness.central([&](gui::Ui& ui) { draw_device_list(ui, devices, scanning); });
  }
  gui::HeadlessHarness harness;
};

TEST_F(DeviceSection, EmptyListShowsOnlyThePlaceholder) {
  for (bool scanning : {true, false}) {
    // Only the items inside the panel are kept, so a size of one shows that the placeholder label
    // was drawn and nothing else.
    const auto items = gui::inside(draw({}, scanning), ItemKind::PanelBegin);
    ASSERT_EQ(items.size(), 1u) << gui::describe(items);
    EXPECT_EQ(items[0].kind, ItemKind::Label);
    EXPECT_EQ(items[0].text, scanning ? "Scanning..." : "No devices. Press Start to begin scanning.");
    EXPECT_EQ(items[0].colour, (Rgb{160, 160, 160}));
    EXPECT_FLOAT_EQ(items[0].size, 12.5f);
  }
}

TEST_F(DeviceSection, CardsAndNoPlaceholderWhileAScanRuns) {
  // With two devices each card brings one header and one separator, and the scanning placeholder
  // is left out even though scanning is true.
  const auto items = draw({device("a"), device("b")}, true);
  EXPECT_EQ(gui::items_of(items, ItemKind::CollapsingHeader).size(), 2u);
  EXPECT_EQ(gui::items_of(items, ItemKind::Separator).size(), 2u);
  EXPECT_EQ(gui::find_item(items, ItemKind::Label, "Scanning..."), nullptr);
}

struct StyleCase {
  const char* name;
  bool alive, ours;
  std::string friendly_name;
  CardStyle expected;
  // Makes gtest print the case name in failure messages instead of the struct's raw bytes.
  friend void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }
};

class CardStyles : public DeviceSection, public testing::WithParamInterface<StyleCase> {};

TEST_P(CardStyles, HeaderShowsGlyphTitleAndOpensOnlyOursByDefault) {
  const StyleCase& c = GetParam();
  // The pure style choice and the drawn header are checked against the same expected CardStyle, so
  // the two cannot drift apart.
  EXPECT_EQ(choose_card_style(c.alive, c.ours, c.friendly_name), c.expected);

  Device d = device("k");
  d.alive = c.alive;
  d.ours = c.ours;
  d.friendly_name = c.friendly_name;
  const auto items = draw({d});
  const auto headers = gui::items_of(items, ItemKind::CollapsingHeader);
  ASSERT_EQ(headers.size(), 1u);
  // A header's selected flag reports whether it is open; with no earlier click it equals
  // default_open, which the cases set true only for our own devices.
  EXPECT_EQ(headers[0].selected, c.expected.default_open);
  // The grid is drawn only inside an open card, so its absence must track a closed header.
  EXPECT_EQ(gui::items_of(items, ItemKind::GridBegin).empty(), !c.expected.default_open);

  const DrawnItem* glyph = gui::find_item(items, ItemKind::Label, c.expected.glyph);
  const DrawnItem* title = gui::find_item(items, ItemKind::Label, c.expected.title);
  ASSERT_TRUE(glyph && title) << gui::describe(items);
  EXPECT_EQ(glyph->colour, c.expected.glyph_colour);
  EXPECT_FLOAT_EQ(glyph->size, 12.5f);
  EXPECT_FALSE(glyph->strong);
  EXPECT_EQ(title->colour, c.expected.title_colour);
  EXPECT_TRUE(title->strong);
  EXPECT_FLOAT_EQ(title->size, 12.5f);
  EXPECT_LT(glyph->pos.x, title->pos.x);
}

const Rgb GREEN{60, 220, 80}, GREY{130, 130, 130}, YELLOW{255, 215, 70};

// For our devices the title is the friendly name followed by the star suffix in yellow whether
// alive or not, so in OursWithoutName an empty name leaves only the suffix, starting with its
// space.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardStyles,
    testing::Values(
        StyleCase{"AliveOther", true, false, "TV", {"\u25CF ", GREEN, "TV", {180, 210, 255}, false}},
        StyleCase{"GoneOther", false, false, "TV", {"\u25CB ", GREY, "TV", {110, 110, 110}, false}},
        StyleCase{"AliveOurs", true, true, "TV", {"\u25CF ", GREEN, "TV \u2605 (our service)", YELLOW, true}},
        StyleCase{"GoneOurs", false, true, "TV", {"\u25CB ", GREY, "TV \u2605 (our service)", YELLOW, true}},
        StyleCase{
            "OursWithoutName", true, true, "", {"\u25CF ", GREEN, " \u2605 (our service)", YELLOW, true}}),
    [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceSection, AddressLineStandsRightToLeftWithTheDetailLeftOfTheAddress) {
  Device d = device("k");
  // Three addresses are set, yet the header label looked for reads just the first address and the
  // port.
  d.addresses = {"10.0.0.7", "10.0.0.8", "fd00::7"};
  const auto items = draw({d});
  const DrawnItem* address = gui::find_item(items, ItemKind::Label, "10.0.0.7:8009");
  const DrawnItem* detail = gui::find_item(items, ItemKind::Label, "seen 2s ago");
  ASSERT_TRUE(address && detail) << gui::describe(items);
  // With right-to-left layout the address is placed first, from the right edge, and the detail is
  // placed to its left.
  EXPECT_EQ(address->layout, gui::LayoutKind::RightToLeft);
  EXPECT_TRUE(address->monospace);
  EXPECT_FLOAT_EQ(address->size, 11);
  EXPECT_EQ(address->colour, (Rgb{160, 160, 160}));
  EXPECT_FALSE(detail->monospace);
  EXPECT_FLOAT_EQ(detail->size, 11);
  EXPECT_EQ(detail->colour, (Rgb{96, 96, 96}));
  // The detail's right edge lies left of the address's left edge, and the address ends past x =
  // 940.
  EXPECT_LT(detail->pos.x + detail->extent.x, address->pos.x);
  EXPECT_GT(address->pos.x + address->extent.x, 980.0f - 40.0f);
}

TEST_F(DeviceSection, EmptyDetailIsStillAdded) {
  Device d = device("k");
  // With both cleared, the address label is just ":8009" and the detail still appears as an empty
  // label, keeping four header labels.
  d.detail.clear();
  d.addresses.clear();
  const auto items = draw({d});
  const auto header_labels = texts(items);
  // Glyph, title, address, detail: the card is closed, so nothing else.
  EXPECT_EQ(header_labels, (std::vector<std::string>{"\u25CF ", "Living Room", ":8009", ""}));
}

struct GridCase {
  const char* name;
  Device device;
  std::vector<std::string> expected;  // left and right column, row by row
  friend void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the device by value, applies the change and only then sets ours, so no change can leave
// the card closed and hide the grid under test.
Device with(Device d, const std::function<void(Device&)>& change) {
  change(d);
  d.ours = true;  // open by default, so the grid shows
  return d;
}

class DetailsGrid : public DeviceSection, public testing::WithParamInterface<GridCase> {};

TEST_P(DetailsGrid, RowsFollowTheDevice) {
  const GridCase& c = GetParam();
  const auto items = draw({c.device});
  // The grid's id is "g_" followed by the device key, which keeps each card's grid apart from the
  // others.
  const auto grid = gui::inside(items, ItemKind::GridBegin, "g_" + c.device.key);
  ASSERT_FALSE(grid.empty()) << gui::describe(items);
  EXPECT_EQ(texts(grid), c.expected);
  // Each row ends with one GridEndRow, so ten labels, as in the ID-and-TXT case, mean five rows.
  EXPECT_EQ(gui::items_of(grid, ItemKind::GridEndRow).size(), c.expected.size() / 2);
  // Left column: dim, plain.
  const auto cells = gui::items_of(grid, ItemKind::Label);
  // Labels alternate between left and right column, so even indices are the row names.
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    EXPECT_EQ(cells[i].colour, (Rgb{160, 160, 160})) << cells[i].text;
    EXPECT_FALSE(cells[i].monospace || cells[i].strong) << cells[i].text;
    EXPECT_FLOAT_EQ(cells[i].size, 12.5f) << cells[i].text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetailsGrid,
    testing::Values(GridCase{"NoAddressesPortZero",
                             with(device("a"), [](Device& d) { d.addresses.clear(), d.port = 0; }),
                             {"Friendly name", "Living Room", "Hostname", "lr-1.local", "Address:Port", ":0",
                              "Status", "Active"}},
                    GridCase{"ThreeAddressesPortMax",
                             with(device("b"),
                                  [](Device& d) {
                                    // Addresses are joined by ", " and the port follows the last
                                    // one; with no addresses the value is just ":" and the port,
                                    // as in ":0" above.
                                    d.addresses = {"10.0.0.7", "10.0.0.8", "10.0.0.9"}, d.port = 65535;
                                  }),
                             {"Friendly name", "Living Room", "Hostname", "lr-1.local", "Address:Port",
                              "10.0.0.7, 10.0.0.8, 10.0.0.9:65535", "Status", "Active"}},
                    GridCase{"EmptyIdStillARow",
                             with(device("c"), [](Device& d) { d.device_id = ""; }),
                             {"Friendly name", "Living Room", "Hostname", "lr-1.local", "Address:Port",
                              "10.0.0.7:8009", "ID", "", "Status", "Active"}},
                    GridCase{"OneTxtEntry",
                             with(device("d"), [](Device& d) { d.txt_entries = {"fn=Living Room"}; }),
                             {"Friendly name", "Living Room", "Hostname", "lr-1.local", "Address:Port",
                              "10.0.0.7:8009", "TXT", "fn=Living Room", "Status", "Active"}},
                    GridCase{"IdAndSeveralTxtEntriesGone",
                             with(device("e"),
                                  [](Device& d) {
                                    // The ID row appears whenever device_id is set, even to an
                                    // empty string as in EmptyIdStillARow; TXT entries are joined
                                    // by newlines into one value, and alive false turns the Status
                                    // value to "Gone".
                                    d.device_id = "abc123";
                                    d.txt_entries = {"id=abc123", "md=Box", "ve=05"};
                                    d.alive = false;
                                  }),
                             {"Friendly name", "Living Room", "Hostname", "lr-1.local", "Address:Port",
                              "10.0.0.7:8009", "ID", "abc123", "TXT", "id=abc123\nmd=Box\nve=05", "Status",
                              "Gone"}}),
    [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceSection, ValueStylesInTheGrid) {
  // with() marks the device as ours, so the grid is open on the first frame.
  Device d = with(device("s"), [](Device& x) {
    x.device_id = "abc";
    x.txt_entries = {"a=1", "b=2"};
  });
  auto items = draw({d});
  auto grid = gui::inside(items, ItemKind::GridBegin, "g_s");
  // Throws instead of returning null so a missing value fails the test rather than being
  // dereferenced; it captures grid by reference, so it reads the grid reassigned after the redraw
  // below.
  auto value = [&](std::string_view text) {
    const DrawnItem* i = gui::find_item(grid, ItemKind::Label, text);
    if (!i) throw std::runtime_error("no value " + std::string(text));
    return *i;
  };
  // These three values share monospace text, the default text colour and size 12, unlike the 12.5
  // of the left column.
  for (const char* mono : {"Living Room", "lr-1.local", "10.0.0.7:8009"}) {
    EXPECT_TRUE(value(mono).monospace) << mono;
    EXPECT_EQ(value(mono).colour, gui::TEXT_COLOUR) << mono;
    EXPECT_FLOAT_EQ(value(mono).size, 12.0f) << mono;
  }
  EXPECT_EQ(value("abc").colour, (Rgb{255, 255, 0}));
  EXPECT_TRUE(value("abc").monospace);
  EXPECT_FLOAT_EQ(value("a=1\nb=2").size, 11);
  EXPECT_TRUE(value("a=1\nb=2").monospace);
  EXPECT_EQ(value("Active").colour, (Rgb{60, 210, 90}));
  EXPECT_FALSE(value("Active").monospace);

  // Drawing again with alive false changes the Status value; grid is taken again from the new
  // items so the lambda searches the new frame.
  d.alive = false;
  items = draw({d});
  grid = gui::inside(items, ItemKind::GridBegin, "g_s");
  EXPECT_EQ(value("Gone").colour, (Rgb{210, 80, 80}));
}

TEST_F(DeviceSection, ACardTheUserClosedStaysClosed) {
  Device ours = with(device("mine"), [](Device&) {});
  auto items = draw({ours});
  ASSERT_EQ(gui::items_of(items, ItemKind::CollapsingHeader).size(), 1u);
  const DrawnItem toggle = gui::items_of(items, ItemKind::CollapsingHeader)[0];
  ASSERT_TRUE(toggle.selected);
  // The toggle sits at the header's left end.
  const gui::Vec2 at{toggle.pos.x + 6, toggle.pos.y + toggle.extent.y / 2};
  // The click is delivered in a frame that draws the same list, so the header it hits belongs to
  // this card.
  harness.click_through(
      at, [&](gui::Frame& f) { f.central_panel([&](gui::Ui& ui) { draw_device_list(ui, {ours}, false); }); });
  // Three later frames all draw the card closed and without its grid, so the state is kept instead
  // of falling back to default_open.
  for (int frame = 0; frame < 3; ++frame) {
    items = draw({ours});
    EXPECT_FALSE(gui::items_of(items, ItemKind::CollapsingHeader)[0].selected) << frame;
    EXPECT_TRUE(gui::items_of(items, ItemKind::GridBegin).empty()) << frame;
  }
  // The open state belongs to the key alone: drawn elsewhere, the card is still closed.
  items = harness.central([&](gui::Ui& ui) {
    gui::ScrollAreaOptions elsewhere;
    elsewhere.id = "elsewhere";
    // This draw also passes scanning as true, which does not reopen the card.
    ui.scroll_area(elsewhere, [&](gui::Ui& inner) { draw_device_list(inner, {ours}, true); });
  });
  EXPECT_FALSE(gui::items_of(items, ItemKind::CollapsingHeader)[0].selected);
}

TEST_F(DeviceSection, AClosedCardOpensByItsToggle) {
  // A device that is not ours starts closed.
  auto items = draw({device("other")});
  const DrawnItem toggle = gui::items_of(items, ItemKind::CollapsingHeader)[0];
  ASSERT_FALSE(toggle.selected);
  const gui::Vec2 at{toggle.pos.x + 6, toggle.pos.y + toggle.extent.y / 2};
  harness.click_through(at, [&](gui::Frame& f) {
    f.central_panel([&](gui::Ui& ui) { draw_device_list(ui, {device("other")}, false); });
  });
  // After the click the card stays open on the next frame and its grid "g_other" is drawn.
  items = draw({device("other")});
  EXPECT_TRUE(gui::items_of(items, ItemKind::CollapsingHeader)[0].selected);
  EXPECT_FALSE(gui::inside(items, ItemKind::GridBegin, "g_other").empty());
}

}  // namespace
}  // namespace lumisk::ui
