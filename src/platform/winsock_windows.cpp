#include "platform/winsock_windows.hpp"

#include <winsock2.h>

namespace lumisk {

void start_winsock() {
  // Never paired with WSACleanup: sockets may live until the process ends.
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  (void)started;
}

}  // namespace lumisk
