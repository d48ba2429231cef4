// Windows describes its error codes, Win32 and Winsock alike, through
// FormatMessageW in UTF-16.
#include <windows.h>
#include <winsock2.h>

#include <string>
#include <system_error>

#include "platform/os_error.hpp"
#include "platform/wide_text_windows.hpp"

namespace lumisk {

std::string os_error_text(int code) {
  const std::string number = std::to_string(code);
  wchar_t buffer[2048];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  const DWORD lookup_error = length == 0 ? GetLastError() : 0;
  std::string description;
  if (length == 0) {
    // Wine, for one, has no text for many Winsock codes.
    description =
        "OS Error " + number + " (FormatMessageW() returned error " + std::to_string(lookup_error) + ")";
  } else if (auto text = windows::to_utf8(std::wstring_view(buffer, length))) {
    description = std::move(*text);
    while (!description.empty() && (description.back() == ' ' || description.back() == '\n' ||
                                    description.back() == '\r' || description.back() == '\t'))
      description.pop_back();
  } else {
    description = "OS Error " + number + " (FormatMessageW() returned invalid UTF-16)";
  }
  return description + " (os error " + number + ")";
}

std::string thread_error_text(int code) {
  // winpthreads reports a refused CreateThread as an errno value, not as a
  // Windows code: its text is the C library's.
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

int timed_out_error_code() {
  return WSAETIMEDOUT;
}

bool is_timed_out_error(int code) {
  return code == WSAETIMEDOUT || code == WSAEWOULDBLOCK;
}

int last_socket_error() {
  return WSAGetLastError();
}

void clear_socket_error() {
  WSASetLastError(0);
}

}  // namespace lumisk
