// A stand-in for the check thread's body, built only while
// http_probe/http_check.hpp is missing from the tree, so that the interface
// links before the real check arrives. It reports at once that no check ran.
#include <chrono>
#include <string>

#include "http_probe/check_result.hpp"
#include "platform/channel.hpp"

namespace lumisk::http_probe {

void run_http_check(std::string url, channel::Sender<HttpCheckResult> sender) {
  HttpCheckResult record;
  record.status_url = build_status_url(url);
  record.url = std::move(url);
  record.status = HttpCheckStatus::Error;
  record.error = "HTTP check not available in this build";
  record.checked_at = format_local_time();
  record.elapsed_ms = 0;
  (void)sender.send(std::move(record));
}

}  // namespace lumisk::http_probe
