// The URL row driven through the headless harness (real ImGui input) and, for
// input combinations the harness cannot put into one frame, through a scripted
// Ui. Checks go to a server on 127.0.0.1 or to a refused port there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fixtures/headless.hpp"
#include "ui/frame.hpp"
#include "ui/http_check_row.hpp"
#include "ui/http_results.hpp"
#include "ui/status_server.hpp"

namespace lumisk::ui {
namespace {

using namespace std::chrono_literals;
using gui::DrawnItem;
using gui::ItemKind;
using http_probe::HttpCheckStatus;
using testing_support::StatusServer;

AppState make_state() {
  auto [tx, rx] = channel::unbounded<HttpCheckResult>();
  return AppState(std::move(tx), std::move(rx));
}

// Takes every result that arrives within `limit` (and a short grace after the first).
std::vector<HttpCheckResult> collect_results(AppState& state, std::chrono::milliseconds limit) {
  std::vector<HttpCheckResult> got;
  auto first = state.http_rx.recv_for(limit);
  if (!first.ok()) return got;
  got.push_back(std::move(first).value());
  while (true) {
    auto more = state.http_rx.recv_for(300ms);
    if (!more.ok()) break;
    got.push_back(std::move(more).value());
  }
  return got;
}

class CheckRow : public testing::Test {
 protected:
  std::vector<DrawnItem> frame() { return harness.frame(body); }

  const DrawnItem& item(const std::vector<DrawnItem>& items, ItemKind kind, std::string_view text) {
    const DrawnItem* found = gui::find_item(items, kind, text);
    if (!found) throw std::runtime_error("no item '" + std::string(text) + "' in: " + gui::describe(items));
    return *found;
  }

  std::vector<DrawnItem> click_check() {
    const auto before = frame();
    return harness.click_through(gui::centre_of(item(before, ItemKind::Button, "Check")), body);
  }

  // Focuses the field by a click and types `text` into it.
  void type_into_field(std::string_view text) {
    const auto fields = gui::items_of(frame(), ItemKind::TextField);
    ASSERT_FALSE(fields.empty());
    harness.click_through(gui::centre_of(fields.front()), body);
    harness.type_through(text, body);
  }

  bool spinner_shown(const std::vector<DrawnItem>& items) {
    return !gui::items_of(items, ItemKind::Spinner).empty() &&
           gui::find_item(items, ItemKind::Label, "Checking...") != nullptr;
  }

  AppState state = make_state();
  StatusServer server;
  gui::HeadlessHarness harness;
  gui::HeadlessHarness::FrameBody body = [this](gui::Frame& f) {
    f.central_panel(
        [&](gui::Ui& ui) { ui.horizontal([&](gui::Ui& row) { draw_http_check_row(row, f, state); }); });
  };
};

TEST_F(CheckRow, DrawsLabelFieldAndButtonInTheirStyles) {
  const auto items = frame();
  const auto labels = gui::texts_of(items, ItemKind::Label);
  ASSERT_EQ(labels, std::vector<std::string>{"URL:"});
  const DrawnItem& url = item(items, ItemKind::Label, "URL:");
  EXPECT_EQ(url.colour, gui::TEXT_COLOUR);
  EXPECT_FLOAT_EQ(url.size, 12.5f);
  EXPECT_FALSE(url.monospace || url.strong);
  const auto fields = gui::items_of(items, ItemKind::TextField);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].text, "https://device.example.com  or  192.168.1.1:8080");
  EXPECT_FLOAT_EQ(fields[0].extent.x, 360.0f);
  const DrawnItem& check = item(items, ItemKind::Button, "Check");
  EXPECT_TRUE(check.enabled);
  EXPECT_EQ(check.fill, (gui::Rgb{50, 100, 180}));
  EXPECT_EQ(check.colour, (gui::Rgb{255, 255, 255}));
  EXPECT_TRUE(gui::items_of(items, ItemKind::Spinner).empty());
}

TEST_F(CheckRow, ClickOnCheckStartsOneCheckAndShowsTheSpinnerInThatFrame) {
  state.url = server.base_url();
  const auto clicked = click_check();
  EXPECT_TRUE(state.http_busy);
  EXPECT_TRUE(spinner_shown(clicked)) << gui::describe(clicked);
  const DrawnItem& checking = item(clicked, ItemKind::Label, "Checking...");
  EXPECT_EQ(checking.colour, (gui::Rgb{160, 160, 160}));
  EXPECT_GT(checking.pos.x, item(clicked, ItemKind::Button, "Check").pos.x);

  ASSERT_EQ(state.http_results.size(), 1u);
  const HttpCheckResult& placeholder = state.http_results[0];
  EXPECT_EQ(placeholder.url, server.base_url());
  EXPECT_EQ(placeholder.status_url, server.base_url() + "/status");
  EXPECT_EQ(placeholder.status, HttpCheckStatus::Checking);
  EXPECT_FALSE(placeholder.version || placeholder.error || placeholder.elapsed_ms);
  EXPECT_EQ(placeholder.checked_at.size(), 8u);

  const auto results = collect_results(state, 5s);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].url, server.base_url());
  EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /status HTTP/1.1"});
}

TEST_F(CheckRow, SchemeInCapitalsIsReadAsHttpAndItsPasswordIsNeverShown) {
  const std::string typed = "HTTP://user:secret@127.0.0.1:" + std::to_string(server.port());
  const std::string shown = "HTTP://user:***@127.0.0.1:" + std::to_string(server.port());
  state.url = typed;
  click_check();
  // Asked of the server itself, not of a host named "http".
  EXPECT_EQ(server.wait_for_requests(1, 5s), std::vector<std::string>{"GET /status HTTP/1.1"});
  const auto results = collect_results(state, 5s);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, HttpCheckStatus::Ok);
  ASSERT_TRUE(state.http_tx.send(results[0]).ok());
  drain_http_results(state);
  EXPECT_EQ(state.http_results.at(0).url, typed);  // the row's key stays as typed
  EXPECT_EQ(state.url, typed);

  const auto items = harness.frame([&](gui::Frame& f) {
    f.central_panel([&](gui::Ui& ui) { draw_http_results(ui, state.http_results); });
  });
  const auto labels = gui::texts_of(items, ItemKind::Label);
  EXPECT_NE(std::find(labels.begin(), labels.end(), shown), labels.end()) << gui::describe(items);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "GET " + shown + "/status"), labels.end());
  for (const std::string& text : labels)
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().find("secret"), std::string::npos) << state.log.back();
  EXPECT_NE(state.log.back().find("HTTP OK: " + shown), std::string::npos) << state.log.back();
}

TEST_F(CheckRow, EnterInTheFieldStartsOneCheckAndTheFieldKeepsTheTypedText) {
  const std::string typed = "  127.0.0.1:" + std::to_string(server.port()) + " ";
  type_into_field(typed);
  ASSERT_EQ(state.url, typed);
  ASSERT_FALSE(state.http_busy);
  const auto entered = harness.enter_through(body);
  EXPECT_TRUE(state.http_busy);
  EXPECT_TRUE(spinner_shown(entered)) << gui::describe(entered);
  ASSERT_EQ(state.http_results.size(), 1u);
  EXPECT_EQ(state.http_results[0].url, "https://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(collect_results(state, 10s).size(), 1u);
  EXPECT_EQ(state.url, typed);
  harness.frame(body);
  EXPECT_EQ(state.url, typed);
}

TEST_F(CheckRow, EnterOutsideTheFieldDoesNothing) {
  state.url = server.base_url();
  frame();
  const auto entered = harness.enter_through(body);
  frame();
  EXPECT_FALSE(state.http_busy);
  EXPECT_TRUE(state.http_results.empty());
  EXPECT_FALSE(spinner_shown(entered));
  EXPECT_TRUE(collect_results(state, 300ms).empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CheckRow, BlankTextStartsNothing) {
  state.url = " \t\u00A0 ";
  const auto clicked = click_check();
  const auto after = frame();
  EXPECT_FALSE(state.http_busy);
  EXPECT_TRUE(state.http_results.empty());
  EXPECT_FALSE(spinner_shown(clicked));
  EXPECT_TRUE(item(after, ItemKind::Button, "Check").enabled);
  EXPECT_TRUE(collect_results(state, 300ms).empty());
}

TEST_F(CheckRow, WhileBusyCheckIsDisabledEnterIsIgnoredAndTheFieldStaysEditable) {
  server.hold();
  state.url = server.base_url();
  click_check();
  ASSERT_TRUE(state.http_busy);
  ASSERT_EQ(server.wait_for_requests(1, 5s).size(), 1u);

  auto items = frame();
  EXPECT_FALSE(item(items, ItemKind::Button, "Check").enabled);
  EXPECT_TRUE(spinner_shown(items));
  // A click on the disabled button starts nothing.
  items = harness.click_through(gui::centre_of(item(items, ItemKind::Button, "Check")), body);
  EXPECT_TRUE(spinner_shown(items));

  type_into_field("/x");
  EXPECT_EQ(state.url, server.base_url() + "/x");
  items = harness.enter_through(body);
  EXPECT_TRUE(spinner_shown(items));
  EXPECT_EQ(state.http_results.size(), 1u);
  EXPECT_EQ(state.http_results[0].url, server.base_url());

  server.release();
  const auto results = collect_results(state, 5s);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(server.requests().size(), 1u);
  // Still busy until the per-frame update takes the result.
  EXPECT_TRUE(spinner_shown(frame()));
}

TEST_F(CheckRow, TheSameUrlKeepsItsRowAndANewOneIsAppended) {
  const std::string first = "https://first.example", again = server.base_url(), last = "https://last.example";
  for (const std::string& url : {first, again, last}) {
    HttpCheckResult row;
    row.url = url;
    row.status = HttpCheckStatus::Ok;
    store_http_result(state, row);
  }
  state.url = " " + again + " ";
  click_check();
  ASSERT_EQ(state.http_results.size(), 3u);
  EXPECT_EQ(state.http_results[1].url, again);
  EXPECT_EQ(state.http_results[1].status, HttpCheckStatus::Checking);
  auto results = collect_results(state, 5s);
  ASSERT_EQ(results.size(), 1u);
  state.http_busy = false;  // as the per-frame update does on a result
  store_http_result(state, results[0]);
  EXPECT_EQ(state.http_results[1].status, HttpCheckStatus::Ok);
  EXPECT_EQ(state.http_results.size(), 3u);

  state.url = again + "/";  // a trailing slash makes another URL
  click_check();
  ASSERT_EQ(state.http_results.size(), 4u);
  EXPECT_EQ(state.http_results[3].url, again + "/");
  EXPECT_EQ(state.http_results[3].status, HttpCheckStatus::Checking);
  EXPECT_EQ(collect_results(state, 5s).size(), 1u);
}

// ---- One frame holding several inputs at once --------------------------------

// A Ui whose button and field report what a test scripts for this frame.
class ScriptedUi : public gui::Ui {
 public:
  bool click = false;
  gui::TextFieldResponse field;
  int buttons = 0;
  bool button_enabled = true;
  bool spinner_drawn = false;

  void label(std::string_view, const gui::TextStyle&) override {}
  void heading(std::string_view) override {}
  void separator() override {}
  void space(float) override {}
  bool button(std::string_view, const gui::ButtonStyle&) override {
    ++buttons;
    button_enabled = enabled_;
    return click && enabled_;
  }
  gui::TextFieldResponse text_field(std::string_view, std::string&, std::string_view, float) override {
    return field;
  }
  void combo_box(std::string_view, std::string_view, float, const Body&) override {}
  bool selectable(std::string_view, bool) override { return false; }
  void spinner() override { spinner_drawn = true; }
  void horizontal(const Body& body) override { body(*this); }
  void right_to_left(const Body& body) override { body(*this); }
  void vertical(const Body& body) override { body(*this); }
  void enabled_scope(bool enabled, const Body& body) override {
    const bool outer = enabled_;
    enabled_ = outer && enabled;
    body(*this);
    enabled_ = outer;
  }
  void scroll_area(const gui::ScrollAreaOptions&, const Body& body) override { body(*this); }
  void collapsing(std::string_view, bool, const Body& header, const Body& body) override {
    header(*this);
    body(*this);
  }
  void grid(const gui::GridOptions&, const Body& body) override { body(*this); }
  void end_row() override {}
  gui::Vec2 allocate(gui::Vec2) override { return {}; }
  void paint_filled_circle(gui::Vec2, float, gui::Rgb) override {}
  void paint_stroked_circle(gui::Vec2, float, float, gui::Rgb) override {}
  gui::Vec2 cursor() const override { return {}; }
  float available_height() const override { return 100; }
  float available_width() const override { return 100; }

 private:
  bool enabled_ = true;
};

class ScriptedFrame : public gui::Frame {
 public:
  bool enter = false;
  void top_panel(const gui::EdgePanelOptions&, const gui::Ui::Body&) override {}
  void bottom_panel(const gui::EdgePanelOptions&, const gui::Ui::Body&) override {}
  void right_panel(const gui::EdgePanelOptions&, const gui::Ui::Body&) override {}
  void central_panel(const gui::Ui::Body&) override {}
  bool enter_pressed() const override { return enter; }
  void request_repaint_after(std::chrono::milliseconds) override {}
};

struct InputCase {
  const char* name;
  bool click, lost_focus, enter, busy;
  bool starts;
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

class CheckRowInput : public testing::TestWithParam<InputCase> {};

TEST_P(CheckRowInput, StartsAtMostOneCheck) {
  const InputCase& c = GetParam();
  AppState state = make_state();
  state.url = "http://127.0.0.1:" + std::to_string(testing_support::refused_port());
  state.http_busy = c.busy;
  ScriptedUi ui;
  ui.click = c.click;
  ui.field.lost_focus = c.lost_focus;
  ScriptedFrame frame;
  frame.enter = c.enter;
  draw_http_check_row(ui, frame, state);

  EXPECT_EQ(ui.buttons, 1);
  EXPECT_EQ(ui.button_enabled, !c.busy);
  EXPECT_EQ(state.http_results.size(), c.starts ? 1u : 0u);
  EXPECT_EQ(state.http_busy, c.busy || c.starts);
  EXPECT_EQ(ui.spinner_drawn, c.busy || c.starts);
  const auto results = collect_results(state, c.starts ? 5s : 300ms);
  EXPECT_EQ(results.size(), c.starts ? 1u : 0u);
  if (c.starts && !results.empty()) {
    EXPECT_EQ(results[0].status, HttpCheckStatus::Error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRowInput,
    testing::Values(InputCase{"Nothing", false, false, false, false, false},
                    InputCase{"Click", true, false, false, false, true},
                    InputCase{"EnterInField", false, true, true, false, true},
                    InputCase{"ClickAndEnterInOneFrame", true, true, true, false, true},
                    // A click moves focus away from the field, but no Enter arrived.
                    InputCase{"ClickWhileFieldFocused", true, true, false, false, true},
                    InputCase{"FocusLostWithoutEnter", false, true, false, false, false},
                    InputCase{"EnterWithFieldUnfocused", false, false, true, false, false},
                    InputCase{"EnterInFieldWhileBusy", false, true, true, true, false},
                    InputCase{"EnterAndClickWhileBusy", true, true, true, true, false}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumisk::ui
