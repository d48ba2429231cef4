// The calendar fields of an instant in the system's local time zone.
#pragma once
#include <ctime>

namespace lumisk {

// `when` broken down in local time (localtime_r; localtime_s on Windows);
// all fields zero when the system cannot convert it.
std::tm local_time(std::time_t when);

}  // namespace lumisk
