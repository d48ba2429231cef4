// Winsock wants one WSAStartup per process before its first call.
#pragma once

namespace lumisk {

// Starts Winsock 2.2 on the first call, and only then; safe from any thread.
// A failed start is not reported here: the socket calls that follow fail with
// WSANOTINITIALISED, which then names the cause.
void start_winsock();

}  // namespace lumisk
