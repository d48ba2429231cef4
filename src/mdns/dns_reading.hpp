// Reading the replies to the scan's query: just enough of the DNS message
// format (names with compression, PTR and SRV records) to decide which test
// devices a datagram advertises. Nothing here reads at or beyond the end of the
// datagram, and no name follows more than MAX_NAME_JUMPS pointers.
//
// Names are read in place: a reply's names stay in the datagram, found sound
// but not copied, until a Found carries one.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mdns/mdns_event.hpp"

namespace lumisk::mdns {

inline constexpr int MAX_NAME_JUMPS = 64;

// A sound name as it stands in a datagram: where its text begins (its first
// label, or its 0 byte, past any pointers it starts with) and the length of
// that text. Two names of one datagram that begin at the same place are the
// same text.
struct NameRef {
  std::uint32_t at;
  std::uint32_t text_length;
};

// Names of one datagram, held in place; the datagram must outlive the list.
class NameList {
 public:
  explicit NameList(std::span<const std::uint8_t> datagram) : datagram_(datagram) {}
  NameList(const NameList& other) { *this = other; }
  NameList& operator=(const NameList& other);

  std::span<const std::uint8_t> datagram() const { return datagram_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const NameRef* begin() const { return size_ <= INLINE_NAMES ? inline_.data() : spilled_.data(); }
  const NameRef* end() const { return begin() + size_; }
  const NameRef& operator[](std::size_t i) const { return begin()[i]; }
  void push_back(NameRef name);

  // The i-th name as text: its labels joined by ".", no trailing dot.
  std::string text(std::size_t i) const;
  std::vector<std::string> texts() const;

 private:
  static constexpr std::size_t INLINE_NAMES = 16;  // a reply of a few receivers holds no more

  std::span<const std::uint8_t> datagram_;
  std::size_t size_ = 0;
  // Only the first size_ entries are ever written or read: no fill per datagram.
  std::array<NameRef, INLINE_NAMES> inline_;
  std::vector<NameRef> spilled_;  // all of them, once there are more than INLINE_NAMES
};

// What one accepted datagram holds that matters: the PTR targets in record
// order, and the owner names of the SRV records that count.
struct ReplyRecords {
  explicit ReplyRecords(std::span<const std::uint8_t> datagram) : ptr_targets(datagram), srv_map(datagram) {}
  NameList ptr_targets;
  NameList srv_map;
};

// Reads the name at `position`: its labels joined by ".", no trailing dot.
// Gives no name when the name runs off the datagram, needs a 65th pointer or
// holds a label that is not UTF-8; `position` is then of no further use. On
// success `position` is just past the name's 0 byte or its first pointer.
std::optional<std::string> read_dns_name(std::span<const std::uint8_t> datagram, std::size_t& position);

// Gives nothing unless the datagram is a response carrying QUERY_ID whose
// questions can be stepped over; otherwise what its records held up to the
// first one that could not be read. The names stand in `datagram`.
std::optional<ReplyRecords> parse_mdns_reply(std::span<const std::uint8_t> datagram);

// One Found per PTR target, in order, that holds TEST_DEVICE_MARKER and is the
// owner of a counting SRV record; an empty list when none does.
std::vector<Found> match_test_devices(const NameList& ptr_targets, const NameList& srv_map);

}  // namespace lumisk::mdns
