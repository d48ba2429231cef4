/*
 * Derives a check's status URL and stamps the check's start time as local HH:MM:SS.
 */
#include "http_probe/check_result.hpp"

#include <ctime>

#include "platform/local_time.hpp"

namespace lumisk::http_probe {

std::string build_status_url(std::string_view url) {
  while (!url.empty() && url.back() == '/')
    url.remove_suffix(1);
  std::string status_url(url);
  status_url += STATUS_PATH;
  return status_url;
}

std::string format_local_time() {
  std::tm local = local_time(std::time(nullptr));
  char text[16];
  std::size_t n = std::strftime(text, sizeof text, TIME_FORMAT, &local);
  return std::string(text, n);
}

}  // namespace lumisk::http_probe
