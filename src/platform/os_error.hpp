// Display texts of operating-system errors, in one place so that a port to
// another system swaps this file, not its callers.
#pragma once
#include <string>

namespace lumisk {

// The system's description of `code`, then " (os error ", the code and ")",
// for example "No such device (os error 19)".
std::string os_error_text(int code);

// The error code that a socket operation gives on this system when its time
// limit runs out (EAGAIN on Linux).
int timed_out_error_code();

}  // namespace lumisk
