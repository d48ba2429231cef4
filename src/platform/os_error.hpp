// Display texts of operating-system errors, in one place so that a port to
// another system swaps this file, not its callers.
#pragma once
#include <string>

namespace lumisk {

// The system's description of `code`, then " (os error ", the code and ")",
// for example "No such device (os error 19)".
std::string os_error_text(int code);

// The error code that a socket operation gives on this system when its time
// limit runs out (EAGAIN on Linux, WSAETIMEDOUT on Windows).
int timed_out_error_code();

// The display text of a refused thread start, from the code that the thread
// library gives (an errno value: POSIX threads serve on every system).
std::string thread_error_text(int code);

// Whether a socket operation's error `code` says that its time limit ran out.
bool is_timed_out_error(int code);

// The error code of the calling thread's last failed socket operation (errno;
// WSAGetLastError on Windows), and setting it back to none.
int last_socket_error();
void clear_socket_error();

}  // namespace lumisk
