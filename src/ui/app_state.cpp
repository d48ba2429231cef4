/*
 * Keeps each log line's digest and colour in a second deque beside the lines, and gives every HTTP
 * result list a revision drawn from one process-wide counter that moves on each change. Each of
 * LogLines' three operations changes both deques, so index i names the same line in both.
 * store_http_result finds a row by url and changes the list only through set or push_back, which
 * is what moves the revision.
 */
#include "ui/app_state.hpp"

#include <algorithm>
#include <atomic>
#include <functional>

#include "ui/event_log.hpp"

namespace lumisk::ui {

// ============================================================================
// LogLines
// ============================================================================

void LogLines::push_back(std::string line) {
  // Digest and colour are worked out before the move below, while `line` still holds the text.
  const Known known{gui::text_digest(line), choose_log_colour(line)};
  lines_.push_back(std::move(line));
  known_.push_back(known);
}

void LogLines::pop_front() {
  lines_.pop_front();
  known_.pop_front();
}

void LogLines::clear() {
  lines_.clear();
  known_.clear();
}

// ============================================================================
// HttpResultList
// ============================================================================

namespace {

// Shared by every list of the process, so that no two lists, nor one list at
// two different times, ever show the same revision.
std::uint64_t next_revision() {
  // Atomic, so calls from any thread draw distinct numbers; the first call returns 1.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

HttpResultList::HttpResultList() : revision_(next_revision()) {}

HttpResultList::HttpResultList(HttpResultList&& other) noexcept
    : rows_(std::move(other.rows_)), revision_(other.revision_) {
  // A moved-from vector is only left valid, not surely empty, so it is cleared; the fresh revision
  // keeps it from matching any copy taken of the moved rows.
  other.rows_.clear();
  other.revision_ = next_revision();
}

HttpResultList& HttpResultList::operator=(HttpResultList&& other) noexcept {
  if (this != &other) {
    rows_ = std::move(other.rows_);
    revision_ = other.revision_;
    other.rows_.clear();
    other.revision_ = next_revision();
  }
  return *this;
}

void HttpResultList::set(std::size_t i, HttpCheckResult row) {
  rows_.at(i) = std::move(row);
  revision_ = next_revision();
}

void HttpResultList::push_back(HttpCheckResult row) {
  rows_.push_back(std::move(row));
  revision_ = next_revision();
}

std::optional<std::size_t> HttpResultList::index_of(const HttpCheckResult& row) const {
  const HttpCheckResult* const first = rows_.data();
  const HttpCheckResult* const p = &row;
  // std::less gives a total order even for pointers into different arrays, where plain < is
  // unspecified. An address at or past the end, such as p == first + size, gives nullopt, and so
  // does every row of an empty list.
  if (std::less<>{}(p, first) || !std::less<>{}(p, first + rows_.size())) return std::nullopt;
  return static_cast<std::size_t>(p - first);
}

// ============================================================================
// Storing a result
// ============================================================================

void store_http_result(AppState& state, HttpCheckResult record) {
  const HttpResultList& rows = state.http_results;
  auto row =
      std::find_if(rows.begin(), rows.end(), [&](const HttpCheckResult& r) { return r.url == record.url; });
  if (row != rows.end()) {
    state.http_results.set(static_cast<std::size_t>(row - rows.begin()), std::move(record));
  } else {
    state.http_results.push_back(std::move(record));
  }
}

}  // namespace lumisk::ui
