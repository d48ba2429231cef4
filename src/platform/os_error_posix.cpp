/*
 * Implements the error helpers on POSIX. Texts come from strerror_r, and socket errors and
 * time-outs come from errno.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os_error.hpp"

namespace lumisk {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* description = strerror_r(code, buffer, sizeof buffer);
  std::string text = description != nullptr ? description : "";
  // Trailing whitespace is trimmed. If nothing is left, code 19 would read "OS Error 19 (os error
  // 19)".
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.pop_back();
  if (text.empty()) text = "OS Error " + std::to_string(code);
  return text + " (os error " + std::to_string(code) + ")";
}

std::string thread_error_text(int code) {
  return os_error_text(code);
}

int timed_out_error_code() {
  return EAGAIN;
}

bool is_timed_out_error(int code) {
  // EAGAIN and EWOULDBLOCK can be the same value or different ones, so both are accepted.
  return code == EAGAIN || code == EWOULDBLOCK;
}

int last_socket_error() {
  return errno;
}

void clear_socket_error() {
  errno = 0;
}

}  // namespace lumisk
