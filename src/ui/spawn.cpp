#include "ui/spawn.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/os_error.hpp"

namespace lumisk::ui {

std::string spawn_failure_message(const std::system_error& failure) {
  return "failed to spawn thread: " + thread_error_text(failure.code().value());
}

void exit_for_spawn_failure(const std::system_error& failure) {
  std::string message = spawn_failure_message(failure) + "\n";
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  // Worker threads may still run: leave without running static destructors.
  std::_Exit(SPAWN_FAILURE_EXIT_STATUS);
}

}  // namespace lumisk::ui
