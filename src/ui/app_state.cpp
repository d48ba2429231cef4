#include "ui/app_state.hpp"

#include <algorithm>

namespace lumisk::ui {

void store_http_result(AppState& state, HttpCheckResult record) {
  auto row = std::find_if(state.http_results.begin(), state.http_results.end(),
                          [&](const HttpCheckResult& r) { return r.url == record.url; });
  if (row != state.http_results.end()) {
    *row = std::move(record);
  } else {
    state.http_results.push_back(std::move(record));
  }
}

}  // namespace lumisk::ui
