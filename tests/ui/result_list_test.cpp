#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/check_result_record.hpp"
#include "fixtures/headless.hpp"
#include "ui/http_results.hpp"
#include "ui/start_up.hpp"

namespace lumisk::ui {
namespace {

using gui::DrawnItem;
using gui::ItemKind;
using gui::Rgb;
using http_probe::HttpCheckStatus;

HttpCheckResult row(std::string url, HttpCheckStatus status, std::optional<std::string> version,
                    std::optional<std::string> error, std::optional<std::uint64_t> elapsed_ms) {
  return fixtures::check_result_record(std::move(url), status, std::move(version), std::move(error),
                                       elapsed_ms, "09:05:07");
}

// What a user reads of one label.
struct Seen {
  std::string text;
  Rgb colour;
  float size;
  bool monospace;
  bool strong;
  bool operator==(const Seen&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "'" << s.text << "' (" << int(s.colour.r) << "," << int(s.colour.g) << "," << int(s.colour.b)
              << ") " << s.size << (s.monospace ? " mono" : "") << (s.strong ? " strong" : "");
  }
};

std::vector<Seen> labels(const std::vector<DrawnItem>& items) {
  std::vector<Seen> seen;
  for (const DrawnItem& i : gui::items_of(items, ItemKind::Label))
    seen.push_back({i.text, i.colour, i.size, i.monospace, i.strong});
  return seen;
}

const Rgb DIM{160, 160, 160};
const Rgb TIME{96, 96, 96};
const Rgb ERROR_TEXT{220, 100, 100};
constexpr float MONO = 12.0f;  // the toolkit's monospace size

Seen url_label(std::string text) {
  return {std::move(text), gui::STRONG_TEXT_COLOUR, MONO, true, true};
}
Seen time_label() {
  return {"09:05:07", TIME, 10, false, false};
}
Seen request(std::string text) {
  return {"GET " + std::move(text), DIM, 11, true, false};
}

class ResultList : public testing::Test {
 protected:
  std::vector<DrawnItem> draw(const std::vector<HttpCheckResult>& results) {
    return harness.central([&](gui::Ui& ui) { draw_http_results(ui, results); });
  }
  gui::HeadlessHarness harness;
};

struct RowCase {
  const char* name;
  HttpCheckResult result;
  std::vector<Seen> expected;
  friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

class ResultRow : public ResultList, public testing::WithParamInterface<RowCase> {};

TEST_P(ResultRow, ShowsItsPiecesInTheirStyles) {
  const auto items = draw({GetParam().result});
  EXPECT_EQ(labels(items), GetParam().expected) << gui::describe(items);
  EXPECT_EQ(gui::items_of(items, ItemKind::Separator).size(), 1u);
}

const std::string U = "http://10.0.0.5:8080";

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultRow,
    testing::Values(RowCase{"CheckingPlaceholder",
                            row(U, HttpCheckStatus::Checking, {}, {}, {}),
                            {{"\u27F3", {180, 180, 60}, 20, false, false},
                             url_label(U),
                             time_label(),
                             request(U + "/status"),
                             {"Checking...", DIM, 11, false, false}}},
                    RowCase{"OkWithVersion",
                            row(U, HttpCheckStatus::Ok, "1.2.3", {}, 12345),
                            {{"\u2713", {60, 210, 90}, 20, false, false},
                             url_label(U),
                             {"v1.2.3", {100, 200, 255}, MONO, true, false},
                             {"12345ms", DIM, 11, false, false},
                             time_label(),
                             request(U + "/status"),
                             {"Server is reachable, response is valid.", {100, 220, 120}, 11, false, false}}},
                    RowCase{"OkWithoutVersionInZeroMs",
                            row(U, HttpCheckStatus::Ok, {}, {}, 0),
                            {{"\u2713", {60, 210, 90}, 20, false, false},
                             url_label(U),
                             {"0ms", DIM, 11, false, false},
                             time_label(),
                             request(U + "/status"),
                             {"Server is reachable, response is valid.", {100, 220, 120}, 11, false, false}}},
                    RowCase{
                        "BadResponseWithError",
                        row(U, HttpCheckStatus::BadResponse, {}, "result != \"ok\": {\"result\":\"no\"}", 7),
                        {{"\u26A0", {220, 150, 40}, 20, false, false},
                         url_label(U),
                         {"7ms", DIM, 11, false, false},
                         time_label(),
                         request(U + "/status"),
                         {"result != \"ok\": {\"result\":\"no\"}", ERROR_TEXT, 11, false, false}}},
                    RowCase{"BadResponseWithoutErrorEndsAfterRequest",
                            row(U, HttpCheckStatus::BadResponse, {}, {}, 7),
                            {{"\u26A0", {220, 150, 40}, 20, false, false},
                             url_label(U),
                             {"7ms", DIM, 11, false, false},
                             time_label(),
                             request(U + "/status")}},
                    RowCase{"ErrorWithError",
                            row(U, HttpCheckStatus::Error, {}, "connection refused", 3),
                            {{"\u2717", {220, 80, 80}, 20, false, false},
                             url_label(U),
                             {"3ms", DIM, 11, false, false},
                             time_label(),
                             request(U + "/status"),
                             {"connection refused", ERROR_TEXT, 11, false, false}}},
                    RowCase{"ErrorWithoutErrorEndsAfterRequest",
                            row(U, HttpCheckStatus::Error, {}, {}, 3),
                            {{"\u2717", {220, 80, 80}, 20, false, false},
                             url_label(U),
                             {"3ms", DIM, 11, false, false},
                             time_label(),
                             request(U + "/status")}},
                    // The password is a secret: shown masked, while the row keeps the URL as typed.
                    RowCase{"PasswordShownMasked",
                            row("https://admin:s3cret@10.0.0.5/", HttpCheckStatus::Error, {}, {}, 3),
                            {{"\u2717", {220, 80, 80}, 20, false, false},
                             url_label("https://admin:***@10.0.0.5/"),
                             {"3ms", DIM, 11, false, false},
                             time_label(),
                             request("https://admin:***@10.0.0.5/status")}}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST_F(ResultList, EmptyListDrawsNothing) {
  const auto items = draw({});
  EXPECT_TRUE(gui::inside(items, ItemKind::PanelBegin).empty()) << gui::describe(items);
}

TEST_F(ResultList, RowsInStoredOrderEachFollowedByASeparator) {
  const std::vector<HttpCheckResult> results = {
      row("https://a.example", HttpCheckStatus::Ok, "1", {}, 1),
      row("https://b.example", HttpCheckStatus::Checking, {}, {}, {}),
      row("https://c.example", HttpCheckStatus::Error, {}, "x", 2)};
  const auto items = draw(results);
  std::vector<std::string> order;
  std::vector<float> url_y;
  for (const DrawnItem& i : gui::items_of(items, ItemKind::Label)) {
    if (i.strong) {
      order.push_back(i.text);
      url_y.push_back(i.pos.y);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"https://a.example", "https://b.example", "https://c.example"}));
  const auto separators = gui::items_of(items, ItemKind::Separator);
  ASSERT_EQ(separators.size(), 3u);
  // One separator below each row, before the next row's header.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GT(separators[i].pos.y, url_y[i]);
    if (i + 1 < 3) {
      EXPECT_LT(separators[i].pos.y, url_y[i + 1]);
    }
  }
  EXPECT_EQ(items.back().kind == ItemKind::PanelEnd ? items[items.size() - 2].kind : items.back().kind,
            ItemKind::Separator);
}

// Nested rows remember their sizes from frame to frame; they must not feed one
// another and drift.
TEST_F(ResultList, RowsStayWhereTheyAreFrameAfterFrame) {
  const std::vector<HttpCheckResult> results = {row(U, HttpCheckStatus::Ok, "1", {}, 1),
                                                row(U + "/b", HttpCheckStatus::Error, {}, "refused", 2)};
  draw(results);  // the first frame learns the rows' heights
  const auto first = draw(results);
  std::vector<DrawnItem> later;
  for (int i = 0; i < 4; ++i)
    later = draw(results);
  const auto a = gui::items_of(first, ItemKind::Label), b = gui::items_of(later, ItemKind::Label);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].pos, b[i].pos) << a[i].text;
  }
}

TEST_F(ResultList, StartTimeStandsAtTheRightEndOfTheHeader) {
  const auto items = draw({row(U, HttpCheckStatus::Ok, "1", {}, 5)});
  const DrawnItem* time = gui::find_item(items, ItemKind::Label, "09:05:07");
  const DrawnItem* url = gui::find_item(items, ItemKind::Label, U);
  ASSERT_TRUE(time && url);
  EXPECT_EQ(time->layout, gui::LayoutKind::RightToLeft);
  EXPECT_GT(time->pos.x, url->pos.x + url->extent.x);
  // 980-point window: the label ends at the panel's inner right edge.
  EXPECT_GT(time->pos.x + time->extent.x, 980.0f - 30.0f);
  EXPECT_LE(time->pos.x + time->extent.x, 980.0f);
  // Same line as the URL.
  EXPECT_NEAR(time->pos.y + time->extent.y / 2, url->pos.y + url->extent.y / 2, 3.0f);
}

TEST_F(ResultList, LongTextsAreDrawnWholeAndTheStatusLineWraps) {
  const std::string long_url = "https://" + std::string(60, 'h') + ".example/" + std::string(40, 'p');
  std::string error_words;
  for (int i = 0; i < 60; ++i)
    error_words += "word" + std::to_string(i) + " ";
  error_words += "last";
  harness.set_display_size({500, 600});
  harness.central([](gui::Ui&) {});
  const auto items = draw({row(long_url, HttpCheckStatus::Error, {}, error_words, 1)});
  const DrawnItem* url = gui::find_item(items, ItemKind::Label, long_url);
  const DrawnItem* error = gui::find_item(items, ItemKind::Label, error_words);
  ASSERT_TRUE(url && error) << gui::describe(items);
  // The header stays on one line; the status line wraps within the window.
  EXPECT_LT(url->extent.y, 2 * MONO);
  EXPECT_GT(error->extent.y, 2 * 11.0f);
  EXPECT_LE(error->pos.x + error->extent.x, 500.0f);
}

// ---- The list as the application state holds it ------------------------------
// The frame's copy of the list is kept from frame to frame and taken again only
// after the list changed; a row's error text carries the digest taken when the
// row came in. Texts of one length that wrap differently show whether a row is
// drawn from stale rows, or with a stale layout.

constexpr std::size_t LONG = 64'000;

// One line of LONG characters, wrapped only by the width.
std::string one_long_line() {
  return std::string(LONG, 'x');
}
// LONG characters in lines of nine: LONG / 10 lines, whatever the width.
std::string lines_of_nine() {
  std::string text;
  while (text.size() < LONG)
    text += "xxxxxxxxx\n";
  return text;
}

AppState state_with_rows() {
  return create_app_state(1'700'000'000, 4660, err(std::string("none")));
}

HttpCheckResult bad(std::string url, std::string error) {
  return row(std::move(url), HttpCheckStatus::BadResponse, {}, std::move(error), 7);
}

class StoredList : public ResultList {
 protected:
  std::vector<DrawnItem> draw_list(const HttpResultList& list) {
    return harness.central([&](gui::Ui& ui) { draw_http_results(ui, list); });
  }
  // The error label of the row drawn with `url` (the label after its request line).
  const DrawnItem* error_label(const std::vector<DrawnItem>& items, const std::string& url) {
    const auto all = gui::items_of(items, ItemKind::Label);
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
      if (all[i].text == "GET " + url + "/status" && all[i + 1].colour == ERROR_TEXT) {
        last_ = all[i + 1];
        return &last_;
      }
    return nullptr;
  }
  DrawnItem last_;
};

TEST_F(StoredList, AnErrorReplacedByAnotherOfTheSameLengthShowsTheNewOne) {
  AppState state = state_with_rows();
  store_http_result(state, bad(U, one_long_line()));
  draw_list(state.http_results);
  const DrawnItem* before = error_label(draw_list(state.http_results), U);
  ASSERT_NE(before, nullptr);
  const float one_line_height = before->extent.y;
  EXPECT_LT(one_line_height, LONG / 10 * 11.0f);

  store_http_result(state, bad(U, lines_of_nine()));
  const auto items = draw_list(state.http_results);
  const DrawnItem* after = error_label(items, U);
  ASSERT_NE(after, nullptr) << gui::describe(items);
  EXPECT_EQ(after->text, lines_of_nine());
  EXPECT_FLOAT_EQ(after->extent.y, LONG / 10 * 11.0f) << "a line of 11 points per line of the text";
  // And back: the first text is shown again, as first laid out.
  store_http_result(state, bad(U, one_long_line()));
  const DrawnItem* again = error_label(draw_list(state.http_results), U);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->text, one_long_line());
  EXPECT_FLOAT_EQ(again->extent.y, one_line_height);
}

TEST_F(StoredList, AVersionReplacedByAnotherOfTheSameLengthShowsTheNewOne) {
  AppState state = state_with_rows();
  auto ok = [&](std::string version) { return row(U, HttpCheckStatus::Ok, std::move(version), {}, 7); };
  auto version_label = [&](const std::vector<DrawnItem>& items) -> const DrawnItem* {
    for (const DrawnItem& i : gui::items_of(items, ItemKind::Label))
      if (i.colour == Rgb{100, 200, 255}) {
        last_ = i;
        return &last_;
      }
    return nullptr;
  };
  store_http_result(state, ok(one_long_line()));
  draw_list(state.http_results);
  const DrawnItem* before = version_label(draw_list(state.http_results));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->text, "v" + one_long_line());
  EXPECT_FLOAT_EQ(before->extent.y, MONO) << "one line in the header";
  store_http_result(state, ok(lines_of_nine()));
  const DrawnItem* after = version_label(draw_list(state.http_results));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->text, "v" + lines_of_nine());
  EXPECT_FLOAT_EQ(after->extent.y, LONG / 10 * MONO) << "a line per line feed";
}

TEST_F(StoredList, TwoListsDrawnInTurnShowEachItsOwnRows) {
  AppState first = state_with_rows(), second = state_with_rows();
  store_http_result(first, bad(U, one_long_line()));
  store_http_result(second, bad(U, lines_of_nine()));
  for (int turn = 0; turn < 2; ++turn) {
    const DrawnItem* a = error_label(draw_list(first.http_results), U);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, one_long_line()) << "turn " << turn;
    const DrawnItem* b = error_label(draw_list(second.http_results), U);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, lines_of_nine()) << "turn " << turn;
    EXPECT_FLOAT_EQ(b->extent.y, LONG / 10 * 11.0f);
  }
}

TEST(HttpResultCopy, IsIndependentOfTheListAndFollowsItOnlyWhenTakenAgain) {
  AppState state = state_with_rows();
  store_http_result(state, bad(U, one_long_line()));
  store_http_result(state, row(U + "/b", HttpCheckStatus::Ok, "2", {}, 3));
  HttpResultList copy = clone_http_results(state.http_results);
  ASSERT_EQ(copy.rows(), state.http_results.rows());
  EXPECT_NE(copy[0].error->data(), state.http_results[0].error->data()) << "texts copied, not shared";

  store_http_result(state, bad(U, lines_of_nine()));
  EXPECT_EQ(copy[0].error, one_long_line()) << "a change of the list leaves the copy as it was";
  clone_http_results(state.http_results, copy);
  EXPECT_EQ(copy.rows(), state.http_results.rows());

  store_http_result(state, row(U + "/c", HttpCheckStatus::Checking, {}, {}, {}));
  clone_http_results(state.http_results, copy);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[2].url, U + "/c");

  // A list moved away is left empty, and a copy of it taken again is empty too.
  HttpResultList moved = std::move(state.http_results);
  clone_http_results(state.http_results, copy);
  EXPECT_TRUE(copy.empty());
  clone_http_results(moved, copy);
  EXPECT_EQ(copy.size(), 3u);
}

}  // namespace
}  // namespace lumisk::ui
