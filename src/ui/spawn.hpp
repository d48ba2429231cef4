// Starting a worker thread for one job. The program cannot go on without its
// workers, so a refused thread ends it with the system's reason.
#pragma once
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace lumisk::ui {

// The exit status of a program that could not start a worker thread.
inline constexpr int SPAWN_FAILURE_EXIT_STATUS = 101;

// "failed to spawn thread: " and the system's error text with its code.
std::string spawn_failure_message(const std::system_error& failure);

// Writes spawn_failure_message and a line feed to standard error and ends the
// process at once with SPAWN_FAILURE_EXIT_STATUS.
[[noreturn]] void exit_for_spawn_failure(const std::system_error& failure);

// Runs `job` on a new detached thread; nobody waits for it. A refused thread
// ends the program through exit_for_spawn_failure; no failure is returned.
template <class Job>
void spawn_detached(Job&& job) {
  try {
    std::thread(std::forward<Job>(job)).detach();
  } catch (const std::system_error& failure) {
    exit_for_spawn_failure(failure);
  }
}

}  // namespace lumisk::ui
