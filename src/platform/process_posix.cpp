/*
 * Returns the getpid() value cast to 32 bits.
 */
#include <unistd.h>

#include "platform/process.hpp"

namespace lumisk {

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace lumisk
