// Reading datagrams: names with compression, the acceptance of a reply, the
// record walk and the matching of test devices, from small hand-built datagrams.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/fake_mdns_datagram.hpp"
#include "mdns/dns_reading.hpp"
#include "mdns/scan.hpp"
#include "mdns/scan_constants.hpp"

namespace lumisk::mdns {
namespace {

using testing::DatagramBuilder;
using testing::DNS_FLAGS_RESPONSE;
using testing::DNS_TYPE_A;
using testing::DNS_TYPE_PTR;
using testing::DNS_TYPE_SRV;
using testing::DNS_TYPE_TXT;
using Bytes = std::vector<std::uint8_t>;

// Owner name of every PTR record the helpers below write; the matcher looks for the marker
// "vantoro_test" in the PTR targets and SRV owners, not here.
constexpr const char* SERVICE = "_googlecast._tcp.local";
// Each device name carries the case-sensitive marker "vantoro_test" in its first label, which is
// what lets match_test_devices report it once an SRV with the same owner exists.
constexpr const char* DEV = "Bench vantoro_test._googlecast._tcp.local";
constexpr const char* DEV2 = "Shelf vantoro_test-2._googlecast._tcp.local";
constexpr const char* DEV3 = "Attic vantoro_test-3._googlecast._tcp.local";

// ---------------------------------------------------------------- read_dns_name

struct NameCase {
  // Shown by SCOPED_TRACE, so a failing case in the loop names itself.
  const char* what;
  Bytes datagram;
  // Offset where read_dns_name starts; it is passed by reference and moved to the position after
  // the name.
  std::size_t start;
  std::optional<std::string> name;  // nullopt: no name
  // Checked only when name holds a value, so refused cases leave it at 0.
  std::size_t end = 0;              // the position after a name
};

// A name "end" at offset 0, then `count` pointers, each to the one before it;
// the last pointer starts at the returned builder's size() - 2.
DatagramBuilder pointer_chain(int count) {
  // Worked size for count 2: "end" takes 5 bytes (length, three letters, terminator), then
  // pointers at 5 and 7, so size() is 9 and the last pointer starts at 7.
  DatagramBuilder b;
  b.name("end");
  std::size_t previous = 0;
  for (int i = 0; i < count; ++i) {
    // Taken before writing, so the next pointer leads to this one and the chain runs back to
    // offset 0.
    const std::size_t here = b.size();
    b.pointer(previous);
    previous = here;
  }
  return b;
}

std::vector<NameCase> name_cases() {
  std::vector<NameCase> cases;
  // A lone 0 byte is the empty name, and the position moves one byte past it.
  cases.push_back({"the root name is empty", {0x00}, 0, "", 1});
  cases.push_back(
      {"labels end at their 0 byte", DatagramBuilder().name("ab.c").u8(0xEE).bytes(), 0, "ab.c", 6});
  cases.push_back({"a position at n", {0x00}, 1, std::nullopt});
  // label() writes the length byte and text but no terminator, so the 6 bytes end where the next
  // length byte should be read.
  cases.push_back({"a label ending exactly at n", DatagramBuilder().label("local").bytes(), 0, std::nullopt});
  // The length byte claims 6 but only 5 bytes follow it.
  cases.push_back({"a label running past n", DatagramBuilder().u8(6).raw("local").bytes(), 0, std::nullopt});
  // The label takes offsets 0 and 1 and 0xC0 sits at 2, so the pointer's second byte would be at
  // 3, which is the datagram size.
  cases.push_back({"a pointer whose second byte would be at n", DatagramBuilder().label("a").u8(0xC0).bytes(),
                   0, std::nullopt});
  cases.push_back(
      {"a pointer beyond the datagram", DatagramBuilder().pointer(0x3FFF).u8(0).bytes(), 0, std::nullopt});
  // "local" fills 0 to 6; "dev" starts at 7 and its pointer sits at 11 and 12, so the position
  // ends at 13, after the pointer, not after the "local" it jumped to.
  cases.push_back({"labels then a pointer: position past the pointer, text from both sides",
                   DatagramBuilder().name("local").label("dev").pointer(0).u8(0xEE).bytes(), 7, "dev.local",
                   13});
  cases.push_back({"a pointer leading forward",
                   DatagramBuilder().pointer(4).u8(0xEE).u8(0xEE).name("x.y").bytes(), 0, "x.y", 2});
  cases.push_back({"a pointer that points at itself", DatagramBuilder().pointer(0).bytes(), 0, std::nullopt});
  cases.push_back({"two pointers pointing at each other", DatagramBuilder().pointer(2).pointer(0).bytes(), 0,
                   std::nullopt});
  cases.push_back({"labels looping back through a pointer", DatagramBuilder().label("a").pointer(0).bytes(),
                   0, std::nullopt});
  {
    // 5 bytes for "end" plus 64 pointers of 2 bytes give 133 bytes, so reading starts at 131 and
    // ends at 133.
    const Bytes chain = pointer_chain(MAX_NAME_JUMPS).bytes();
    cases.push_back({"64 pointers are followed", chain, chain.size() - 2, "end", chain.size()});
    const Bytes longer = pointer_chain(MAX_NAME_JUMPS + 1).bytes();
    cases.push_back({"a 65th pointer is refused", longer, longer.size() - 2, std::nullopt});
  }
  // 64 is 0x40 and 191 is 0xBF, lengths whose top two bits are 01 and 10; both are read as plain
  // label lengths, not pointers, and the end is the text plus a length byte and a terminator.
  cases.push_back({"a label length of 64", DatagramBuilder().label(std::string(64, 'a')).u8(0).bytes(), 0,
                   std::string(64, 'a'), 66});
  cases.push_back({"a label length of 191", DatagramBuilder().label(std::string(191, 'b')).u8(0).bytes(), 0,
                   std::string(191, 'b'), 193});
  // Labels are joined with dots, so a dot inside a label comes out looking like a label boundary:
  // 4 + 2 + 1 bytes give position 7.
  cases.push_back({"a dot inside a label is kept", DatagramBuilder().label("a.b").label("c").u8(0).bytes(), 0,
                   "a.b.c", 7});
  cases.push_back({"UTF-8 labels",
                   DatagramBuilder().label("caf\xC3\xA9").label("\xF0\x9F\x93\xBA").u8(0).bytes(), 0,
                   "caf\xC3\xA9.\xF0\x9F\x93\xBA", 12});
  cases.push_back(
      {"a byte that is no UTF-8", DatagramBuilder().label("a\xFF").u8(0).bytes(), 0, std::nullopt});
  // Either byte is valid UTF-8 only together with the other, and the dot written between the
  // labels keeps them apart.
  cases.push_back({"a character split across two labels",
                   DatagramBuilder().label("\xC3").label("\xA9").u8(0).bytes(), 0, std::nullopt});
  cases.push_back({"an overlong form", DatagramBuilder().label("\xC0\xAF").u8(0).bytes(), 0, std::nullopt});
  cases.push_back({"a surrogate", DatagramBuilder().label("\xED\xA0\x80").u8(0).bytes(), 0, std::nullopt});
  cases.push_back({"a code point above U+10FFFF", DatagramBuilder().label("\xF4\x90\x80\x80").u8(0).bytes(),
                   0, std::nullopt});
  {
    // "low" at 44 is where the pointer would lead with its top six bits lost.
    DatagramBuilder b;
    // 44 filler bytes, "low" in 5 bytes up to 49, then 251 more so "high" begins exactly at 300.
    b.fill(44, 'x').name("low").fill(300 - 49, 'x').name("high");
    const std::size_t at = b.size();
    // 300 needs the bits above the low byte; its low byte alone is 44, where "low" sits.
    b.pointer(300);
    cases.push_back({"a pointer to offset 300 keeps its high bits", b.bytes(), at, "high", at + 2});
  }
  {
    DatagramBuilder b;
    // Puts "far" at 0x3F05, so the pointer's first byte carries all six offset bits set.
    b.fill(0x3F00 + 5, 'x');
    b.name("far");
    const std::size_t at = b.size();
    b.pointer(0x3F05);
    cases.push_back({"a pointer to offset 0x3F05", b.bytes(), at, "far", at + 2});
  }
  // The 3-byte label is kept whole, the NUL included, so the text length is 3 and the position 5.
  cases.push_back({"a NUL byte inside a label is text",
                   DatagramBuilder().label(std::string("a\0b", 3)).u8(0).bytes(), 0, std::string("a\0b", 3),
                   5});
  return cases;
}

TEST(ReadDnsName, ReadsNamesAndRefusesWhatRunsOffOrLoops) {
  for (const NameCase& c : name_cases()) {
    SCOPED_TRACE(c.what);
    std::size_t position = c.start;
    // read_dns_name moves position forward only on the path checked below; a refused name is
    // checked by its result alone.
    const std::optional<std::string> name = read_dns_name(c.datagram, position);
    EXPECT_EQ(name, c.name);
    if (c.name) {
      EXPECT_EQ(position, c.end);
    }
  }
}

// ------------------------------------------------- parse_mdns_reply + matching

DatagramBuilder& ptr(DatagramBuilder& b, std::string_view target) {
  // Writes a PTR record owned by SERVICE whose data is the target name written out in full.
  return b.name(SERVICE).record(DNS_TYPE_PTR, [&](DatagramBuilder& d) { d.name(target); });
}
DatagramBuilder& srv(DatagramBuilder& b, std::string_view owner) {
  // Writes an SRV record owned by the given name; its data comes from srv_data with target
  // "host.local".
  return b.name(owner).record(DNS_TYPE_SRV, [](DatagramBuilder& d) { d.srv_data("host.local"); });
}
DatagramBuilder reply(std::uint16_t answers, std::uint16_t additional = 0) {
  DatagramBuilder b;
  // No questions and no authority records, so the record walk starts straight after the 12-byte
  // header.
  b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 0, answers, 0, additional);
  return b;
}

struct ReplyCase {
  const char* what;
  Bytes datagram;
  // An empty vector, unlike nullopt, means the datagram was accepted but nothing matched.
  std::optional<std::vector<std::string>> found;  // nullopt: the datagram gives nothing
};

std::vector<ReplyCase> reply_cases() {
  using Names = std::vector<std::string>;
  std::vector<ReplyCase> cases;
  // Takes the builder by value and keeps only its bytes, so later changes to a builder do not
  // reach a stored case.
  const auto add = [&](const char* what, DatagramBuilder b, std::optional<Names> found) {
    cases.push_back({what, b.bytes(), std::move(found)});
  };
  {
    DatagramBuilder b = reply(1, 1);
    ptr(b, DEV);
    srv(b, DEV);
    add("a PTR and its SRV", b, Names{DEV});
  }
  // The datagram gives nothing.
  {
    Bytes header = reply(0).bytes();
    // Dropping the last header byte leaves 11 bytes, one short of a full header.
    header.pop_back();
    cases.push_back({"11 bytes", header, std::nullopt});
  }
  {
    DatagramBuilder b;
    // Identifier 0 is refused; only replies carrying QUERY_ID are accepted.
    b.header(0, DNS_FLAGS_RESPONSE, 0, 1, 0, 1);
    ptr(b, DEV);
    srv(b, DEV);
    add("identifier 0, as standard responders send", b, std::nullopt);
  }
  {
    DatagramBuilder b;
    b.header(QUERY_ID, 0x0400, 0, 1, 0, 1);
    ptr(b, DEV);
    srv(b, DEV);
    add("the response flag clear", b, std::nullopt);
  }
  {
    DatagramBuilder b;
    // Every flag bit set still passes, since only the response bit is tested.
    b.header(QUERY_ID, 0xFFFF, 0, 1, 0, 1);
    ptr(b, DEV);
    srv(b, DEV);
    add("opcode, other flags and response code are not looked at", b, Names{DEV});
  }
  {
    DatagramBuilder b;
    // A question that cannot be read refuses the whole datagram, while a record that cannot be
    // read only ends the walk.
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 1, 0);
    add("a question count of 1 in 12 bytes", b, std::nullopt);
  }
  {
    DatagramBuilder b;
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 1, 0).label("_googlecast");
    add("a question running off the end", b, std::nullopt);
  }
  {
    DatagramBuilder b;
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 1, 0).u8(0xC0);
    add("a question pointer cut in half", b, std::nullopt);
  }
  {
    DatagramBuilder b;
    // One real question (type 12, class 1) then records; the walk reads those records as questions
    // for the other 999 counts and runs off the end, so nothing is given, not even DEV.
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 1000, 1, 0, 1).name(SERVICE).u16(12).u16(1);
    ptr(b, DEV);
    srv(b, DEV);
    add("more questions counted than present, walking off the end", b, std::nullopt);
  }
  // Questions are stepped over.
  {
    DatagramBuilder b;
    // The first question name starts right after the header at offset 12; the second question is
    // just a pointer to it.
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 2, 1, 0, 1)
        .name(SERVICE)
        .u16(12)
        .u16(10)
        .pointer(12)
        .u16(12)
        .u16(10);
    ptr(b, DEV);
    srv(b, DEV);
    add("questions by name and by pointer", b, Names{DEV});
  }
  {
    DatagramBuilder b;
    // A question name with bytes that are not UTF-8 is still stepped over, while the same in an
    // owner name ends the walk.
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 1, 1, 0, 1).label("\xFF\xFE").u8(0).u16(12).u16(1);
    ptr(b, DEV);
    srv(b, DEV);
    add("a question name is not tested for UTF-8", b, Names{DEV});
  }
  // The record walk ends early; what came before counts.
  {
    // The header counts 4 records but holds 2; the walk stops after them and keeps what it found.
    DatagramBuilder b = reply(1, 3);
    ptr(b, DEV);
    srv(b, DEV);
    add("more records counted than present", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(2, 2);
    ptr(b, DEV);
    srv(b, DEV);
    // The walk stops at this owner, so DEV2's PTR and SRV after it are never reached.
    b.label("\xFF").u8(0).record_fields(DNS_TYPE_A, 4).u32(0x7F000001);
    ptr(b, DEV2);
    srv(b, DEV2);
    add("an owner name that is not UTF-8 ends the walk", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(1, 2);
    ptr(b, DEV);
    srv(b, DEV);
    // Type, class, TTL and data length need 10 bytes; only 9 follow the owner.
    b.name("x").fill(9, 0);
    add("fewer than 10 bytes after an owner name", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(2, 2);
    ptr(b, DEV);
    srv(b, DEV);
    // The data length says 40 but 5 bytes follow, so this record is dropped and the earlier ones
    // stay.
    b.name("x").record_fields(DNS_TYPE_TXT, 40).raw("short");
    add("record data running past the end", b, Names{DEV});
  }
  // Records passed over.
  {
    DatagramBuilder b = reply(2, 1);
    // A bad PTR target drops only that record; the walk goes on to DEV's PTR and SRV.
    b.name(SERVICE).record(DNS_TYPE_PTR, [](DatagramBuilder& d) { d.label("Bad \xFF vantoro_test").u8(0); });
    ptr(b, DEV);
    srv(b, DEV);
    add("a PTR target that is not UTF-8 is passed over", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(2, 1);
    // The target is read from where the data would begin, which is the SRV owner that follows, so
    // DEV is found without the data length bounding the read.
    b.name(SERVICE).record_fields(DNS_TYPE_PTR, 0);
    srv(b, DEV);
    add("a PTR with data length 0 reads its target where the next record begins", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(1, 1);
    ptr(b, DEV);
    // Priority and weight take 4 bytes and a port needs 2 more, so 5 bytes leave the SRV out of
    // the owner map.
    b.name(DEV).record_fields(DNS_TYPE_SRV, 5).u16(0).u16(0).u8(0x1F);
    add("an SRV with 5 data bytes does not count", b, Names{});
  }
  {
    DatagramBuilder b = reply(1, 1);
    ptr(b, DEV);
    // With 6 data bytes the target would be read at the datagram's end, so the SRV does not count.
    b.name(DEV).record_fields(DNS_TYPE_SRV, 6).u16(0).u16(0).u16(8009);
    add("an SRV whose target lies beyond the datagram does not count", b, Names{});
  }
  {
    DatagramBuilder b = reply(1, 3);
    ptr(b, DEV);
    // These are stepped over by their data length; only the PTR and SRV after them matter.
    b.name("host.local").record_fields(DNS_TYPE_A, 4).u32(0x7F000001);
    b.name(DEV).record(DNS_TYPE_TXT, [](DatagramBuilder& d) { d.label("md=Bench"); });
    srv(b, DEV);
    add("A and TXT records are passed over", b, Names{DEV});
  }
  // Matching.
  {
    DatagramBuilder b = reply(1, 1);
    // SRV owners are gathered before matching, so record order does not matter.
    srv(b, DEV);
    ptr(b, DEV);
    add("the SRV before its PTR", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(1, 1);
    ptr(b, DEV);
    // Owners are compared byte for byte, so a lower-case first letter does not match.
    srv(b, "bench vantoro_test._googlecast._tcp.local");
    add("the SRV owner in other letter case", b, Names{});
  }
  {
    DatagramBuilder b = reply(1, 1);
    // The marker search is case-sensitive too: "VANTORO_TEST" is not found.
    ptr(b, "Bench VANTORO_TEST._googlecast._tcp.local");
    srv(b, "Bench VANTORO_TEST._googlecast._tcp.local");
    add("the marker in other letter case", b, Names{});
  }
  {
    DatagramBuilder b = reply(1, 1);
    ptr(b, "Bench._googlecast._tcp.local");
    srv(b, "Bench._googlecast._tcp.local");
    add("no marker", b, Names{});
  }
  {
    // The marker is searched in the whole name, so one inside the service labels still counts.
    const char* name = "Kitchen._vantoro_test-cast._tcp.local";
    DatagramBuilder b = reply(1, 1);
    ptr(b, name);
    srv(b, name);
    add("the marker only in the service labels", b, Names{name});
  }
  {
    DatagramBuilder b = reply(1);
    ptr(b, DEV);
    add("a PTR without its SRV", b, Names{});
  }
  {
    DatagramBuilder b = reply(2, 1);
    ptr(b, DEV);
    // Each PTR record yields its own Found, duplicates included, when a matching SRV exists.
    ptr(b, DEV);
    srv(b, DEV);
    add("a PTR target twice gives two Found", b, Names{DEV, DEV});
  }
  {
    DatagramBuilder b = reply(3, 3);
    ptr(b, DEV);
    ptr(b, DEV2);
    ptr(b, DEV3);
    srv(b, DEV3);
    srv(b, DEV);
    srv(b, DEV2);
    // Results follow PTR order; the SRVs are written in another order to show that.
    add("three matches in PTR order", b, Names{DEV, DEV2, DEV3});
  }
  {
    DatagramBuilder b = reply(1, 1);
    const std::size_t service_at = b.size();
    // The target is a label plus a pointer to SERVICE at offset 12, read back as the full DEV
    // text.
    b.name(SERVICE).record(DNS_TYPE_PTR,
                           [&](DatagramBuilder& d) { d.label("Bench vantoro_test").pointer(service_at); });
    b.label("Bench vantoro_test").pointer(service_at).record(DNS_TYPE_SRV, [](DatagramBuilder& d) {
      d.srv_data("host.local");
    });
    add("compressed names compare as text", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(1, 1);
    ptr(b, DEV);
    // One label holds "Bench vantoro_test._googlecast", a different label layout with the same
    // joined text as DEV.
    b.label("Bench vantoro_test._googlecast")
        .label("_tcp")
        .label("local")
        .u8(0)
        .record(DNS_TYPE_SRV, [](DatagramBuilder& d) { d.srv_data("host.local"); });
    add("names cut into other labels compare as text", b, Names{DEV});
  }
  // Wide fields: each of these reads wrongly when a field's high byte or a
  // pointer's high bits are lost.
  {
    // A TXT record of 300 data bytes before the devices, so that their names
    // are compressed to offsets above 255, and a wrongly read length lands
    // inside the TXT data.
    DatagramBuilder b = reply(3, 1);
    // Labels of 255 and 43 bytes take 256 + 44 = 300 data bytes; 300 read from its low byte alone
    // is 44, which falls inside the 'p' run.
    b.compressed_name("padding.local").record(DNS_TYPE_TXT, [](DatagramBuilder& d) {
      d.label(std::string(255, 'p')).label(std::string(43, 'q'));
    });
    b.compressed_name(SERVICE).record(DNS_TYPE_PTR, [](DatagramBuilder& d) { d.compressed_name(DEV); });
    // DEV's PTR has no SRV, so only DEV2 is found.
    b.compressed_name(SERVICE).record(DNS_TYPE_PTR, [](DatagramBuilder& d) { d.compressed_name(DEV2); });
    b.compressed_name(DEV2).record(DNS_TYPE_SRV, [](DatagramBuilder& d) { d.srv_data("host.local"); });
    add("a data length of 300 and pointers to offsets above 255", b, Names{DEV2});
  }
  {
    DatagramBuilder b = reply(1, 1);
    // The low byte of 0x010C equals the PTR type 12, so only a full 16-bit compare rejects it;
    // 0x0121 does the same against SRV's 33.
    b.name(SERVICE).record(0x010C, [](DatagramBuilder& d) { d.name(DEV); });
    srv(b, DEV);
    add("type 0x010C is not PTR", b, Names{});
  }
  {
    DatagramBuilder b = reply(1, 1);
    ptr(b, DEV);
    b.name(DEV).record(0x0121, [](DatagramBuilder& d) { d.srv_data("host.local"); });
    add("type 0x0121 is not SRV", b, Names{});
  }
  {
    DatagramBuilder b;
    // 0xFFFF + 2 = 65537; held in 16 bits this would be 1 and the walk would stop before the SRV.
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 0, 0xFFFF, 0, 2);
    ptr(b, DEV);
    srv(b, DEV);
    add("record counts summing to 65537 read on past the first record", b, Names{DEV});
  }
  {
    DatagramBuilder b;
    // 0xFFFF + 0xFFFF + 2 = 131072 = 0x20000, whose low 16 bits are 0, so a narrow sum would read
    // no records at all.
    b.header(QUERY_ID, DNS_FLAGS_RESPONSE, 0, 0xFFFF, 0xFFFF, 2);
    ptr(b, DEV);
    srv(b, DEV);
    add("record counts summing to 131072", b, Names{DEV});
  }
  {
    // The target of an SRV with 6 data bytes is read where the next record
    // begins.
    DatagramBuilder b = reply(1, 2);
    ptr(b, DEV);
    // Here the target is read from the owner "host.local" of the next record, so the SRV counts,
    // unlike the same 6 bytes at the datagram's end.
    b.name(DEV).record_fields(DNS_TYPE_SRV, 6).u16(0).u16(0).u16(8009);
    b.name("host.local").record_fields(DNS_TYPE_A, 4).u32(0x7F000001);
    add("an SRV with exactly 6 data bytes and a name after them counts", b, Names{DEV});
  }
  // Names are bytes, NUL bytes included.
  {
    // The names agree in their first 19 bytes and differ at the 20th, after the NUL; only with_b
    // has an SRV.
    const std::string with_a = std::string("Bench vantoro_test\0a", 20) + "._googlecast._tcp.local";
    const std::string with_b = std::string("Bench vantoro_test\0b", 20) + "._googlecast._tcp.local";
    DatagramBuilder b = reply(2, 1);
    ptr(b, with_a);
    ptr(b, with_b);
    srv(b, with_b);
    add("names that differ after a NUL byte", b, Names{with_b});
  }
  {
    // The marker search does not stop at the NUL after "Bench".
    const std::string name = std::string("Bench\0vantoro_test", 19) + "._googlecast._tcp.local";
    DatagramBuilder b = reply(1, 1);
    ptr(b, name);
    srv(b, name);
    add("the marker after a NUL byte", b, Names{name});
  }
  {
    // More names than a reply of a few receivers holds.
    DatagramBuilder b = reply(20, 20);
    Names names;
    for (int i = 0; i < 20; ++i) {
      names.push_back("Rack " + std::to_string(i) + " vantoro_test._googlecast._tcp.local");
      // names.back() is the name just pushed, so each PTR points to a device added in this pass.
      b.compressed_name(SERVICE).record(DNS_TYPE_PTR,
                                        [&](DatagramBuilder& d) { d.compressed_name(names.back()); });
    }
    // SRVs are written in reverse, yet the result below keeps PTR order.
    for (int i = 19; i >= 0; --i)
      b.compressed_name(names[static_cast<std::size_t>(i)]).record(DNS_TYPE_SRV, [](DatagramBuilder& d) {
        d.srv_data("host.local");
      });
    add("twenty devices in one reply", b, names);
  }
  // Names that lead through pointers already read by earlier names.
  {
    // "end" as the owner of a TXT record whose data is a chain of 64
    // pointers, each to the one before, the first to "end". Through the 63rd
    // link a name follows 64 pointers; through the 64th, 65.
    DatagramBuilder b = reply(4, 4);
    // Offset 12, right after the header, where "end" begins and where the chain's first link
    // points.
    const std::size_t end_at = b.size();
    std::vector<std::size_t> link_at;
    b.name("end").record(DNS_TYPE_TXT, [&](DatagramBuilder& d) {
      std::size_t previous = end_at;
      for (int i = 0; i < MAX_NAME_JUMPS; ++i) {
        link_at.push_back(d.size());
        d.pointer(previous);
        previous = link_at.back();
      }
    });
    // link_at[62] is the 63rd link: the owner's own pointer plus 63 links make 64 jumps, the most
    // allowed.
    b.pointer(link_at[62]).record_fields(DNS_TYPE_A, 4).u32(0x7F000001);
    ptr(b, DEV);
    srv(b, DEV);
    // One link further needs 65 jumps, so the walk ends here and DEV2 is never read.
    b.pointer(link_at[63]).record_fields(DNS_TYPE_A, 4).u32(0x7F000001);
    ptr(b, DEV2);
    srv(b, DEV2);
    add("an owner one pointer past a known chain needs a 65th and ends the walk", b, Names{DEV});
  }
  {
    DatagramBuilder b = reply(3, 3);
    const std::size_t service_at = b.size();
    b.name(SERVICE).record(DNS_TYPE_PTR,
                           [&](DatagramBuilder& d) { d.label("Bench vantoro_test").pointer(service_at); });
    // Steps back over the 2-byte pointer, the length byte and the 18 bytes of "Bench vantoro_test"
    // to where that label starts inside the first PTR's data.
    const std::size_t dev_at = b.size() - 2 - 1 - std::string_view("Bench vantoro_test").size();
    // This target is one pointer into another record's data and reads as DEV again.
    b.pointer(service_at).record(DNS_TYPE_PTR, [&](DatagramBuilder& d) { d.pointer(dev_at); });
    b.pointer(service_at).record(DNS_TYPE_PTR, [&](DatagramBuilder& d) {
      d.label("Shelf vantoro_test-2").pointer(service_at);
    });
    // SRV owners for DEV are given by pointer here and as label plus pointer at the end, both
    // landing on the same text.
    b.pointer(dev_at).record(DNS_TYPE_SRV, [](DatagramBuilder& d) { d.srv_data("host.local"); });
    b.name(DEV2).record(DNS_TYPE_SRV, [](DatagramBuilder& d) { d.srv_data("host.local"); });
    b.label("Bench vantoro_test").pointer(service_at).record(DNS_TYPE_SRV, [](DatagramBuilder& d) {
      d.srv_data("host.local");
    });
    add("names through shared suffixes, by pointer and written out", b, Names{DEV, DEV, DEV2});
  }
  return cases;
}

TEST(ParseMdnsReply, GivesTheFoundEventsThatADatagramDecides) {
  for (const ReplyCase& c : reply_cases()) {
    SCOPED_TRACE(c.what);
    const std::optional<ReplyRecords> records = parse_mdns_reply(c.datagram);
    // The accept-or-refuse outcome must agree before any names are compared.
    ASSERT_EQ(records.has_value(), c.found.has_value());
    if (!records) continue;
    std::vector<std::string> found;
    // Matching runs only on an accepted datagram, using all PTR targets and the gathered SRV
    // owners.
    for (const Found& event : match_test_devices(records->ptr_targets, records->srv_map))
      found.push_back(event.name);
    EXPECT_EQ(found, *c.found);
  }
}

TEST(ParseMdnsReply, GathersTargetsAndCountingOwners) {
  DatagramBuilder b = reply(2, 2);
  ptr(b, DEV);
  ptr(b, "Bench._googlecast._tcp.local");
  srv(b, "Bench._googlecast._tcp.local");
  // Five data bytes are too few for an SRV to count, so DEV2 is left out of the map.
  b.name(DEV2).record_fields(DNS_TYPE_SRV, 5).fill(5, 0);
  const std::optional<ReplyRecords> records = parse_mdns_reply(b.bytes());
  ASSERT_TRUE(records);
  // Every readable PTR target is kept, the one without the marker too; the marker is only tested
  // when matching.
  EXPECT_EQ(records->ptr_targets.texts(), (std::vector<std::string>{DEV, "Bench._googlecast._tcp.local"}));
  EXPECT_EQ(records->srv_map.texts(), (std::vector<std::string>{"Bench._googlecast._tcp.local"}));
}

// ------------------------------------------------------------ build_mdns_query

TEST(BuildMdnsQuery, IsTheFortyBytesOfTheQuestion) {
  // 12 header bytes, 23 bytes for the three labels and the terminator, then 4 bytes of type and
  // class: 40 in all.
  const Bytes expected = {
      0x4C, 0x4B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // header
      0x0B, '_',  'g',  'o',  'o',  'g',  'l',  'e',  'c',  'a',  's',  't',   //
      0x04, '_',  't',  'c',  'p',                                             //
      0x05, 'l',  'o',  'c',  'a',  'l',  0x00,                                //
      0x00, 0x0C, 0x00, 0x0A,                                                  // PTR, class 10
  };
  EXPECT_EQ(build_mdns_query(), expected);
  // The first two header bytes are QUERY_ID, which replies must echo to be accepted.
  EXPECT_EQ(QUERY_ID, 0x4C4B);
}

}  // namespace
}  // namespace lumisk::mdns
