#include "mdns/dns_reading.hpp"

#include "platform/utf8.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "mdns/scan_constants.hpp"

namespace lumisk::mdns {
namespace {

constexpr std::uint16_t TYPE_PTR = 12;
constexpr std::uint16_t TYPE_SRV = 33;
constexpr std::size_t HEADER_SIZE = 12;
constexpr std::size_t RECORD_FIXED_SIZE = 10;  // type, class, time to live, data length
constexpr std::size_t SRV_TARGET_OFFSET = 6;   // after priority, weight and port

// The marker is looked for label by label, which finds it wherever it stands
// in the joined text only because it holds no dot.
static_assert(TEST_DEVICE_MARKER.find('.') == std::string_view::npos);

std::uint16_t read_u16(const std::uint8_t* bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// True when no byte has its top bit set: such a label is UTF-8 without
// decoding it, and nearly every label is.
inline bool is_ascii(const std::uint8_t* bytes, std::size_t length) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
  std::uint64_t any = 0;
  if (length >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 <= length; i += 8) {
      std::memcpy(&word, bytes + i, 8);
      any |= word;
    }
    std::memcpy(&word, bytes + length - 8, 8);  // the tail, overlapping what was read
    any |= word;
  } else if (length >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, bytes, 4);
    std::memcpy(&tail, bytes + length - 4, 4);
    any = head | tail;
  } else {
    for (std::size_t i = 0; i < length; ++i)
      any |= bytes[i];
  }
  return (any & HIGH_BITS) == 0;
}

inline bool is_utf8_label(const std::uint8_t* bytes, std::size_t length) {
  return is_ascii(bytes, length) || utf8::is_valid({bytes, length});
}

// Text units of a name: each label counts its length and one more for the dot
// that joins it to the next; the text is one unit shorter than the sum.
inline std::uint32_t text_length_of(std::size_t units) {
  return units == 0 ? 0 : static_cast<std::uint32_t>(units - 1);
}

// The names of one datagram that lead through the same pointer target walk on
// alike from there, so what the walk from a target gave is kept for the names
// that follow: a reply compresses nearly every name into a few suffixes, and a
// hostile one that sends every name through the same long chain costs one walk.
class SuffixMemo {
 public:
  struct Suffix {
    std::uint32_t begin;  // where the text from the target begins
    std::uint32_t units;  // its text units
    std::uint32_t jumps;  // pointers followed after the target
  };

  SuffixMemo() { keys_.fill(EMPTY); }

  const Suffix* find(std::size_t target) const {
    const std::size_t slot = slot_of(target);
    return keys_[slot] == target ? &suffixes_[slot] : nullptr;
  }
  void put(std::size_t target, const Suffix& suffix) {
    const std::size_t slot = slot_of(target);
    keys_[slot] = static_cast<std::uint16_t>(target);
    suffixes_[slot] = suffix;
  }

 private:
  static constexpr std::size_t SLOTS = 64;
  static constexpr std::uint16_t EMPTY = 0xFFFF;  // no pointer leads there: targets are below 0x4000
  static std::size_t slot_of(std::size_t target) { return (target * 0x9E3779B1u >> 16) % SLOTS; }

  std::array<std::uint16_t, SLOTS> keys_;
  std::array<Suffix, SLOTS> suffixes_;  // read only where keys_ says it was written
};

// Walks the name at `position` as read_dns_name reads it, without copying
// it: the place its text begins and the text's length, or nothing. With a
// memo it takes what earlier walks found and leaves what it finds.
std::optional<NameRef> walk_name(const std::uint8_t* data, std::size_t n, std::size_t& position,
                                 SuffixMemo* memo) {
  constexpr std::size_t NONE = SIZE_MAX;
  std::size_t p = position;
  if (p >= n) return std::nullopt;
  std::size_t begin = NONE;
  std::size_t units = 0;
  int jumps = 0;
  // Per pointer followed: where it stood, where it led, the text units before
  // it and where the text after it begins. Only entries below `jumps` are
  // ever read, so nothing is filled ahead.
  std::size_t pointer_at[MAX_NAME_JUMPS];
  std::size_t target_of[MAX_NAME_JUMPS];
  std::size_t units_before[MAX_NAME_JUMPS];
  std::size_t begin_after[MAX_NAME_JUMPS];
  int without_begin = 0;  // pointers from here on have no begin_after yet

  const auto begins_here = [&](std::size_t head) {
    if (begin == NONE) begin = head;
    for (; without_begin < jumps; ++without_begin)
      begin_after[without_begin] = head;
  };
  const auto remember = [&] {
    if (memo == nullptr) return;
    for (int j = 0; j < jumps; ++j)
      memo->put(target_of[j], {static_cast<std::uint32_t>(begin_after[j]),
                               static_cast<std::uint32_t>(units - units_before[j]),
                               static_cast<std::uint32_t>(jumps - j - 1)});
  };

  for (;;) {
    const std::uint8_t b = data[p];
    if (b == 0) {
      if (jumps == 0) position = p + 1;
      begins_here(p);
      remember();
      return NameRef{static_cast<std::uint32_t>(begin), text_length_of(units)};
    }
    if (b >= 0xC0) {
      if (p + 1 >= n) return std::nullopt;
      if (jumps == 0) position = p + 2;
      if (jumps == MAX_NAME_JUMPS) return std::nullopt;
      // The walk is fixed by its position, so meeting a pointer twice is a
      // loop that only the jump limit would end: the name fails either way,
      // and failing at once keeps a hostile datagram cheap.
      for (int j = 0; j < jumps; ++j)
        if (pointer_at[j] == p) return std::nullopt;
      const std::size_t target = (static_cast<std::size_t>(b & 0x3F) << 8) | data[p + 1];
      pointer_at[jumps] = p;
      target_of[jumps] = target;
      units_before[jumps] = units;
      ++jumps;
      if (memo != nullptr) {
        if (const SuffixMemo::Suffix* known = memo->find(target)) {
          // The walk from the target was sound with known->jumps more
          // pointers; it cannot meet one of ours again, or it would have looped.
          if (jumps + static_cast<int>(known->jumps) > MAX_NAME_JUMPS) return std::nullopt;
          const SuffixMemo::Suffix suffix = *known;  // remember() may overwrite its slot
          begins_here(suffix.begin);
          units += suffix.units;
          remember();
          return NameRef{static_cast<std::uint32_t>(begin), text_length_of(units)};
        }
      }
      p = target;
    } else {
      const std::size_t end = p + 1 + b;
      if (end > n) return std::nullopt;
      // Each label on its own, so that a character cannot span two labels.
      if (!is_utf8_label(data + p + 1, b)) return std::nullopt;
      begins_here(p);
      units += std::size_t{b} + 1;
      p = end;
      if (jumps == 0) position = p;
    }
    if (p >= n) return std::nullopt;
  }
}

// The labels of a sound name, from where its text begins. The walk still
// stops at the datagram's end and after MAX_NAME_JUMPS pointers, so that a
// NameRef from elsewhere cannot make it read outside the datagram or loop.
class LabelCursor {
 public:
  LabelCursor(std::span<const std::uint8_t> datagram, std::size_t at) : datagram_(datagram), p_(at) {}

  // Gives the next label, or false at the name's end.
  bool next(std::string_view& label) {
    const std::size_t n = datagram_.size();
    for (;;) {
      if (p_ >= n) return false;
      const std::uint8_t b = datagram_[p_];
      if (b == 0) return false;
      if (b >= 0xC0) {
        if (p_ + 1 >= n || ++jumps_ > MAX_NAME_JUMPS) return false;
        p_ = (static_cast<std::size_t>(b & 0x3F) << 8) | datagram_[p_ + 1];
        continue;
      }
      if (p_ + 1 + b > n) return false;
      label = std::string_view(reinterpret_cast<const char*>(datagram_.data()) + p_ + 1, b);
      p_ += 1 + std::size_t{b};
      return true;
    }
  }

 private:
  std::span<const std::uint8_t> datagram_;
  std::size_t p_;
  int jumps_ = 0;
};

std::string text_of(std::span<const std::uint8_t> datagram, const NameRef& name) {
  std::string text(name.text_length, '\0');  // exactly the size a Found keeps
  std::size_t filled = 0;
  LabelCursor labels(datagram, name.at);
  for (std::string_view label; labels.next(label);) {
    if (filled > 0 && filled < text.size()) text[filled++] = '.';
    const std::size_t take = std::min(label.size(), text.size() - filled);
    std::memcpy(text.data() + filled, label.data(), take);
    filled += take;
  }
  text.resize(filled);
  return text;
}

bool holds_marker(std::span<const std::uint8_t> datagram, const NameRef& name) {
  if (name.text_length < TEST_DEVICE_MARKER.size()) return false;
  LabelCursor labels(datagram, name.at);
  for (std::string_view label; labels.next(label);)
    if (label.find(TEST_DEVICE_MARKER) != std::string_view::npos) return true;
  return false;
}

// The text of a sound name in pieces: its labels, and the dots between them.
class TextPieces {
 public:
  TextPieces(std::span<const std::uint8_t> datagram, std::size_t at) : labels_(datagram, at) {}

  // The next piece, never empty, or false at the text's end.
  bool next(std::string_view& piece) {
    if (!label_.empty()) {
      piece = label_;
      label_ = {};
      return true;
    }
    if (!labels_.next(label_)) return false;
    if (first_) {
      first_ = false;
      piece = label_;
      label_ = {};
    } else {
      piece = ".";  // the label follows as the next piece
    }
    return true;
  }

 private:
  LabelCursor labels_;
  std::string_view label_;  // the label after a dot that was given first
  bool first_ = true;
};

// Equal texts, compared where they stand: the labels may be cut differently
// ("a.b" then "c" reads as "a", "b", "c"), only the text counts.
bool same_text(std::span<const std::uint8_t> datagram_a, const NameRef& a,
               std::span<const std::uint8_t> datagram_b, const NameRef& b) {
  if (a.text_length != b.text_length) return false;
  if (datagram_a.data() == datagram_b.data() && a.at == b.at) return true;
  TextPieces pieces_a(datagram_a, a.at);
  TextPieces pieces_b(datagram_b, b.at);
  std::string_view rest_a;
  std::string_view rest_b;
  for (;;) {
    const bool more_a = !rest_a.empty() || pieces_a.next(rest_a);
    const bool more_b = !rest_b.empty() || pieces_b.next(rest_b);
    if (!more_a || !more_b) return more_a == more_b;
    const std::size_t take = std::min(rest_a.size(), rest_b.size());
    if (std::memcmp(rest_a.data(), rest_b.data(), take) != 0) return false;
    rest_a.remove_prefix(take);
    rest_b.remove_prefix(take);
  }
}

}  // namespace

NameList& NameList::operator=(const NameList& other) {
  if (this == &other) return *this;
  datagram_ = other.datagram_;
  size_ = other.size_;
  spilled_ = other.spilled_;
  if (size_ <= INLINE_NAMES) std::copy_n(other.inline_.begin(), size_, inline_.begin());
  return *this;
}

void NameList::push_back(NameRef name) {
  if (size_ < INLINE_NAMES) {
    inline_[size_++] = name;
    return;
  }
  if (size_ == INLINE_NAMES) spilled_.assign(inline_.begin(), inline_.end());
  spilled_.push_back(name);
  ++size_;
}

std::string NameList::text(std::size_t i) const {
  return text_of(datagram_, (*this)[i]);
}

std::vector<std::string> NameList::texts() const {
  std::vector<std::string> all;
  all.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i)
    all.push_back(text(i));
  return all;
}

std::optional<std::string> read_dns_name(std::span<const std::uint8_t> datagram, std::size_t& position) {
  const std::optional<NameRef> name = walk_name(datagram.data(), datagram.size(), position, nullptr);
  if (!name) return std::nullopt;
  return text_of(datagram, *name);
}

std::optional<ReplyRecords> parse_mdns_reply(std::span<const std::uint8_t> datagram) {
  const std::uint8_t* data = datagram.data();
  const std::size_t n = datagram.size();
  if (n < HEADER_SIZE || read_u16(data, 0) != QUERY_ID || (data[2] & 0x80) == 0) return std::nullopt;
  const std::uint16_t question_count = read_u16(data, 4);
  // Summed at full width: three counts of up to 65535 each.
  const std::size_t record_count = std::size_t{read_u16(data, 6)} + read_u16(data, 8) + read_u16(data, 10);

  std::size_t q = HEADER_SIZE;
  for (std::uint16_t i = 0; i < question_count; ++i) {
    if (q >= n) return std::nullopt;
    for (;;) {
      const std::uint8_t b = data[q];
      if (b == 0) {
        q += 1;
        break;
      }
      if (b >= 0xC0) {
        if (q + 1 >= n) return std::nullopt;
        q += 2;
        break;
      }
      q += std::size_t{b} + 1;
      if (q >= n) return std::nullopt;
    }
    q += 4;  // type and class, which need not be there: the records' reading tests its own bytes
  }

  std::optional<ReplyRecords> records(std::in_place, datagram);
  SuffixMemo memo;
  std::size_t r = q;
  for (std::size_t i = 0; i < record_count; ++i) {
    const std::optional<NameRef> owner = walk_name(data, n, r, &memo);
    if (!owner) break;
    if (r + RECORD_FIXED_SIZE > n) break;
    const std::uint16_t type = read_u16(data, r);
    const std::size_t data_length = read_u16(data, r + 8);
    const std::size_t d = r + RECORD_FIXED_SIZE;
    if (d + data_length > n) break;
    r = d + data_length;
    if (type == TYPE_PTR) {
      // The data length does not bound the target: it is read wherever it leads.
      std::size_t at = d;
      if (const std::optional<NameRef> target = walk_name(data, n, at, &memo))
        records->ptr_targets.push_back(*target);
    } else if (type == TYPE_SRV && data_length >= SRV_TARGET_OFFSET) {
      std::size_t at = d + SRV_TARGET_OFFSET;
      if (walk_name(data, n, at, &memo)) records->srv_map.push_back(*owner);
    }
  }
  return records;
}

std::vector<Found> match_test_devices(const NameList& ptr_targets, const NameList& srv_map) {
  std::vector<Found> found;
  for (const NameRef& target : ptr_targets) {
    if (!holds_marker(ptr_targets.datagram(), target)) continue;
    for (const NameRef& owner : srv_map) {
      if (same_text(ptr_targets.datagram(), target, srv_map.datagram(), owner)) {
        // Room for every PTR target from here on: one allocation, not a
        // growth per Found.
        if (found.empty()) found.reserve(static_cast<std::size_t>(ptr_targets.end() - &target));
        found.push_back(Found{text_of(ptr_targets.datagram(), target)});
        break;
      }
    }
  }
  return found;
}

}  // namespace lumisk::mdns
