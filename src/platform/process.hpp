// Facts about the running process.
#pragma once
#include <cstdint>

namespace lumisk {

// The system's id of this process.
std::uint32_t current_process_id();

}  // namespace lumisk
