/*
 * Windows local_time via localtime_s; failure yields all-zero fields.
 */
#include "platform/local_time.hpp"

namespace lumisk {

std::tm local_time(std::time_t when) {
  std::tm local{};
  // A nonzero result from localtime_s means the conversion failed.
  if (localtime_s(&local, &when) != 0) return std::tm{};
  return local;
}

}  // namespace lumisk
