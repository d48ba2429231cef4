// Any datagram, as received and as an accepted reply, through the reading and
// matching of the scan, checked against a slow reader written apart from it:
// plain strings, a set of the pointers met, a UTF-8 decoder of its own. The
// two must agree on every name, on what the records hold and on the Found
// events; every Found's name, read again at the offset where its PTR target
// stands, must give the same text. An input that keeps the reader busy for more
// than 10 ms of this thread's CPU time is a finding too: every datagram is read
// on the scan thread, between two looks at the stop queue.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mdns/dns_reading.hpp"
#include "mdns/scan_constants.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  __builtin_trap();
}

// ------------------------------------------------------------ the slow reader

bool slow_is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead >> 5) == 0x6) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead >> 4) == 0xE) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead >> 3) == 0x1E) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

struct SlowName {
  std::string text;
  std::size_t end;  // past the name's own bytes
};

std::optional<SlowName> slow_read_name(const std::vector<std::uint8_t>& bytes, std::size_t p) {
  const std::size_t n = bytes.size();
  if (p >= n) return std::nullopt;
  std::vector<std::string> labels;
  std::set<std::size_t> pointers_met;  // a pointer met twice is a loop: it could only end at the 65th
  std::size_t end = 0;
  for (;;) {
    const std::uint8_t b = bytes.at(p);
    if (b == 0) {
      if (pointers_met.empty()) end = p + 1;
      std::string text;
      for (std::size_t i = 0; i < labels.size(); ++i)
        text += (i == 0 ? "" : ".") + labels[i];
      return SlowName{text, end};
    }
    if (b >= 192) {
      if (p + 1 >= n) return std::nullopt;
      if (pointers_met.empty()) end = p + 2;
      if (pointers_met.size() == static_cast<std::size_t>(lumisk::mdns::MAX_NAME_JUMPS)) return std::nullopt;
      if (!pointers_met.insert(p).second) return std::nullopt;
      p = (b & 0x3F) * 256u + bytes.at(p + 1);
    } else {
      if (p + 1 + b > n) return std::nullopt;
      const std::string label(bytes.begin() + static_cast<std::ptrdiff_t>(p + 1),
                              bytes.begin() + static_cast<std::ptrdiff_t>(p + 1 + b));
      if (!slow_is_utf8(label)) return std::nullopt;
      labels.push_back(label);
      p += 1 + b;
    }
    if (p >= n) return std::nullopt;
  }
}

struct SlowReply {
  std::vector<std::string> ptr_targets;
  std::vector<std::size_t> ptr_data_at;  // where each target was read
  std::set<std::string> srv_owners;
};

std::optional<SlowReply> slow_parse(const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = bytes.size();
  const auto u16 = [&](std::size_t at) { return bytes.at(at) * 256u + bytes.at(at + 1); };
  if (n < 12 || u16(0) != lumisk::mdns::QUERY_ID || bytes[2] < 0x80) return std::nullopt;
  const unsigned long records = 0ul + u16(6) + u16(8) + u16(10);
  std::size_t q = 12;
  for (unsigned question = 0; question < u16(4); ++question) {
    if (q >= n) return std::nullopt;
    for (bool more = true; more;) {
      const std::uint8_t b = bytes.at(q);
      if (b == 0) {
        q += 1;
        more = false;
      } else if (b >= 192) {
        if (q + 1 >= n) return std::nullopt;
        q += 2;
        more = false;
      } else {
        q += b + 1u;
        if (q >= n) return std::nullopt;
      }
    }
    q += 4;
  }
  SlowReply reply;
  std::size_t r = q;
  for (unsigned long i = 0; i < records; ++i) {
    const std::optional<SlowName> owner = slow_read_name(bytes, r);
    if (!owner) break;
    r = owner->end;
    if (r + 10 > n) break;
    const unsigned type = u16(r);
    const std::size_t length = u16(r + 8);
    const std::size_t d = r + 10;
    if (d + length > n) break;
    r = d + length;
    if (type == 12) {
      if (const std::optional<SlowName> target = slow_read_name(bytes, d)) {
        reply.ptr_targets.push_back(target->text);
        reply.ptr_data_at.push_back(d);
      }
    } else if (type == 33 && length >= 6) {
      if (slow_read_name(bytes, d + 6)) reply.srv_owners.insert(owner->text);
    }
  }
  return reply;
}

// ------------------------------------------------------------------ the check

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void check(const std::vector<std::uint8_t>& bytes) {
  const Bytes datagram(bytes.data(), bytes.size());

  std::size_t position = 0;
  std::optional<std::string> name;
  std::optional<lumisk::mdns::ReplyRecords> records;
  std::vector<lumisk::mdns::Found> found;
  const auto read = [&] {
    position = 0;
    name = lumisk::mdns::read_dns_name(datagram, position);
    records = lumisk::mdns::parse_mdns_reply(datagram);
    found.clear();
    if (records) found = lumisk::mdns::match_test_devices(records->ptr_targets, records->srv_map);
  };
  // Page faults of the sanitizer's allocator count as this thread's time too:
  // an input is slow only when it is slow a second time.
  const auto took_too_long = [&] {
    const double started = thread_cpu_ms();
    read();
    return thread_cpu_ms() - started > 10.0;
  };
  if (took_too_long() && took_too_long()) finding("reading one datagram took more than 10 ms of CPU time");

  const std::optional<SlowName> slow_name = slow_read_name(bytes, 0);
  if (name.has_value() != slow_name.has_value())
    finding("the readers disagree on whether a name can be read");
  if (name && (*name != slow_name->text || position != slow_name->end))
    finding("the readers read a name differently");

  const std::optional<SlowReply> slow = slow_parse(bytes);
  if (records.has_value() != slow.has_value()) finding("the readers disagree on accepting the datagram");
  if (!records) return;
  if (records->ptr_targets.texts() != slow->ptr_targets) finding("the readers found other PTR targets");
  const std::vector<std::string> owners = records->srv_map.texts();
  if (std::set<std::string>(owners.begin(), owners.end()) != slow->srv_owners)
    finding("the readers found other SRV owners");

  std::size_t next = 0;
  for (std::size_t i = 0; i < slow->ptr_targets.size(); ++i) {
    const std::string& target = slow->ptr_targets[i];
    if (target.find(lumisk::mdns::TEST_DEVICE_MARKER) == std::string::npos ||
        !slow->srv_owners.contains(target))
      continue;
    if (next == found.size() || found[next].name != target)
      finding("a Found is missing, extra or out of order");
    std::size_t at = slow->ptr_data_at[i];
    if (lumisk::mdns::read_dns_name(datagram, at) != found[next].name)
      finding("a Found's name reads otherwise where its PTR target stands");
    ++next;
  }
  if (next != found.size()) finding("a Found that the slow reader does not give");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > lumisk::mdns::RECV_BUFFER_SIZE) return -1;  // the scan never reads a longer datagram
  std::vector<std::uint8_t> bytes(data, data + size);
  check(bytes);
  if (size >= 3) {
    // The same bytes with the identifier and response flag of a reply, so
    // that every input reaches the record walk.
    bytes[0] = static_cast<std::uint8_t>(lumisk::mdns::QUERY_ID >> 8);
    bytes[1] = static_cast<std::uint8_t>(lumisk::mdns::QUERY_ID & 0xFF);
    bytes[2] |= 0x80;
    check(bytes);
  }
  return 0;
}
