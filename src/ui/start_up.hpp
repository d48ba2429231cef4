// Building the application state at start-up: the run's own id and instance
// name, the interface choices and the first log line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/interface_list.hpp"
#include "platform/result.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

inline constexpr std::string_view READY_LINE = "[Ready] Select an interface and press Start.";

// Eight hex digits of the low 32 bits of the whole seconds since 1970 (absent,
// for a clock before 1970, counts as 0), then four of the pid's low 16 bits.
std::string make_own_id(std::optional<std::uint64_t> unix_seconds, std::uint32_t pid);

// INSTANCE_PREFIX and the first eight characters of `own_id`.
std::string make_instance_name(std::string_view own_id);

// "All interfaces" first, then one choice per listed IPv4 address outside
// 127/8, in listed order; a failed listing gives "All interfaces" alone.
std::vector<InterfaceChoice> make_interface_choices(
    const Result<std::vector<net::ListedAddress>, std::string>& listed);

// The fresh state from the given clock reading, pid and listing.
AppState create_app_state(std::optional<std::uint64_t> unix_seconds, std::uint32_t pid,
                          const Result<std::vector<net::ListedAddress>, std::string>& listed);

// The fresh state from this machine's wall clock, process id and interfaces.
// Fails only by running out of memory.
AppState create_app_state();

}  // namespace lumisk::ui
