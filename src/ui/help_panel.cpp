/*
 * Draws the fixed help text in a vertical scroll area: headings and numbered steps, then a legend
 * of glyph rows, then a closing note. Small helpers set the text size and the bold titles, and
 * glyph_row puts a coloured glyph before its words. The row helper wraps each legend function in a
 * horizontal row so that glyph and words share a line. Several glyph colours repeat colours used
 * by the device cards and must change together with them.
 */
#include "ui/help_panel.hpp"

#include "ui/text_styles.hpp"

namespace lumisk::ui {

namespace {

constexpr gui::Rgb NOTE_COLOUR{160, 160, 160};

void text(gui::Ui& ui, std::string_view words) {
  ui.label(words, {.size = HELP_TEXT_SIZE});
}

void title(gui::Ui& ui, std::string_view words) {
  ui.label(words, {.strong = true});
}

void glyph_row(gui::Ui& ui, std::string_view glyph, gui::Rgb colour, std::string_view words) {
  ui.label(glyph, {.colour = colour});
  text(ui, words);
}

void row(gui::Ui& ui, void (*draw)(gui::Ui&)) {
  // A plain function pointer is enough here, since each legend row needs no state.
  ui.horizontal([&](gui::Ui& r) { draw(r); });
}

}  // namespace

void draw_help_rx_row(gui::Ui& ui) {
  const gui::Vec2 origin = ui.cursor();
  // The centre is at the cursor plus (6, 8) with radius 6, so the dot spans 0 to 12 points right
  // of the cursor.
  ui.paint_filled_circle({origin.x + HELP_RX_DOT_OFFSET.x, origin.y + HELP_RX_DOT_OFFSET.y},
                         HELP_RX_DOT_RADIUS, HELP_RX_DOT_COLOUR);
  // 16 points clear the dot's 12-point width with 4 to spare before the words start.
  ui.space(HELP_RX_DOT_SPACE);
  text(ui,
       "The RX indicator (top-left of the toolbar) flashes green when an mDNS packet arrives. If it never "
       "flashes, no packets are coming in (check the interface/network).");
}

void draw_help_alive_row(gui::Ui& ui) {
  // The green matches the alive glyph colour in choose_card_style, and the filled and hollow
  // circles are the glyphs the cards use.
  glyph_row(ui, "\u25CF", {60, 220, 80},
            "next to a device \u2014 it's alive (Active); a gray \u25CB means the device is gone.");
}

void draw_help_ours_row(gui::Ui& ui) {
  // The yellow matches the title colour choose_card_style gives an own device, and the star is the
  // one in OURS_SUFFIX.
  glyph_row(ui, "\u2605", {255, 215, 70}, "in yellow \u2014 this is our own test device (our service).");
}

void draw_help_status_ok(gui::Ui& ui) {
  // The green matches DEVICE_ACTIVE_COLOUR.
  glyph_row(ui, "\u2713", {60, 210, 90}, "OK \u2014 server responded with valid JSON.");
}

void draw_help_status_bad(gui::Ui& ui) {
  glyph_row(ui, "\u26A0", {220, 150, 40}, "Bad response \u2014 got a reply, but result != \"ok\".");
}

void draw_help_status_error(gui::Ui& ui) {
  glyph_row(ui, "\u2717", {220, 80, 80}, "Error \u2014 server unreachable, or a network/JSON error.");
}

void draw_help_text(gui::Ui& ui) {
  ui.space(4.0f);
  ui.heading("How to use");
  ui.space(4.0f);
  title(ui, "1. mDNS scanning");
  text(ui,
       "Pick a network interface in the toolbar above (or \"All interfaces\" if unsure which one to use) and "
       "press Start. The app will broadcast mDNS queries for the _googlecast._tcp.local. service every 5 "
       "seconds.");
  ui.space(6.0f);
  title(ui, "2. What to look for");
  text(ui,
       "Devices whose mDNS name contains \"vantoro_test\" will show up in the list. Your own test device (if "
       "running on the same network) is marked with a star \u2605 and highlighted in yellow \u2014 this lets "
       "you tell its response apart from a real device and confirm it's visible on the network.");
  ui.space(6.0f);
  title(ui, "3. HTTP/HTTPS check");
  text(ui,
       "Enter the device's address (IP or hostname, with a port if needed) in the URL field below and press "
       "Check. The app performs GET <url>/status and expects a JSON body like "
       "{\"result\":\"ok\",\"version\":\"\u2026\"}.");
  ui.space(10.0f);
  ui.separator();
  ui.space(6.0f);
  ui.heading("What to watch");
  ui.space(4.0f);
  row(ui, draw_help_rx_row);
  ui.space(6.0f);
  row(ui, draw_help_alive_row);
  ui.space(6.0f);
  row(ui, draw_help_ours_row);
  ui.space(6.0f);
  text(ui, "Expand a device card to see its Friendly name, Hostname, Address:Port, ID and TXT records.");
  ui.space(8.0f);
  ui.label("HTTP check statuses:", {.size = HELP_TEXT_SIZE, .strong = true});
  // The three status rows follow one another with no space between them, unlike the rows above.
  row(ui, draw_help_status_ok);
  row(ui, draw_help_status_bad);
  row(ui, draw_help_status_error);
  ui.space(10.0f);
  ui.separator();
  ui.space(6.0f);
  ui.label(
      "All events (devices found, queries sent, HTTP check results) are also mirrored in the log at the "
      "bottom "
      "of the screen \u2014 clear it there with the Clear button.",
      {.size = HELP_TEXT_SIZE, .colour = NOTE_COLOUR});
  ui.space(6.0f);
}

void draw_help_panel(gui::Ui& ui) {
  gui::ScrollAreaOptions options;
  options.id = HELP_SCROLL_ID;
  options.auto_shrink_width = false;
  options.auto_shrink_height = false;
  // The area is not stuck to the bottom, so the help opens at its top; the log panel's area sticks
  // to the bottom instead.
  options.stick_to_bottom = false;
  options.horizontal_scroll = false;
  // The lambda captures nothing, as the help text needs no state.
  ui.scroll_area(options, [](gui::Ui& content) { draw_help_text(content); });
}

}  // namespace lumisk::ui
