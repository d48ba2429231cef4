// The body reader (a length, chunks or the end of the stream; gzip; the cap)
// over bytes in memory: the same outcome however the reads fall, never more
// than the cap, and for each framing the outcome that a plain reading of the
// whole input gives (the chunks read by a parser of this target's own, the
// gzip data by zlib in one go).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_gzip_support.hpp"
#include "platform/http/gzip.hpp"
#include "platform/http/reply_body.hpp"

using lumisk::fuzz::Inflated;
using lumisk::http::BodyBytes;
using lumisk::http::ReplyHead;

namespace {

const std::string CUT_OFF = "response body closed before all bytes were read";

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The chunked coding as RFC 9112 puts it (lines may end in a bare "\n"), with
// this client's limits: the data, or nothing when the coding is broken or
// ends early. Bytes after the trailer are ignored.
std::optional<std::vector<std::uint8_t>> unchunk(const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> data;
  std::size_t at = 0;
  auto line = [&](std::size_t longest) -> std::optional<std::string> {
    std::string text;
    while (at < in.size() && in[at] != '\n') {
      if (text.size() >= longest) return std::nullopt;
      text += static_cast<char>(in[at++]);
    }
    if (at == in.size()) return std::nullopt;
    ++at;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  };
  for (;;) {
    auto size_line = line(4096);
    if (!size_line) return std::nullopt;
    std::uint64_t size = 0;
    std::size_t digits = 0;
    for (; digits < size_line->size() && hex((*size_line)[digits]) >= 0; ++digits) {
      if (size > (UINT64_MAX >> 4)) return std::nullopt;
      size = size * 16 + static_cast<std::uint64_t>(hex((*size_line)[digits]));
    }
    std::size_t rest = digits;
    while (rest < size_line->size() && ((*size_line)[rest] == ' ' || (*size_line)[rest] == '\t'))
      ++rest;
    if (digits == 0 || (rest < size_line->size() && (*size_line)[rest] != ';')) return std::nullopt;
    if (size == 0) break;
    if (size > in.size() - at) return std::nullopt;
    data.insert(data.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                in.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    auto end = line(1);
    if (!end || !end->empty()) return std::nullopt;
  }
  for (;;) {
    auto trailer = line(102401);
    if (!trailer) return std::nullopt;
    if (trailer->empty()) return data;
  }
}

// `text` in chunks of the sizes the provider gives, some with extensions,
// and a trailer.
std::vector<std::uint8_t> chunk(const std::vector<std::uint8_t>& text, FuzzedDataProvider& provider) {
  std::vector<std::uint8_t> out;
  auto put = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
  char line[40];
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = std::min(text.size() - at, provider.ConsumeIntegralInRange<std::size_t>(1, 3000));
    std::snprintf(line, sizeof line, provider.ConsumeBool() ? "%zx;ext=1\r\n" : "%zX\r\n", n);
    put(line);
    out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
               text.begin() + static_cast<std::ptrdiff_t>(at + n));
    put("\r\n");
    at += n;
  }
  put(provider.ConsumeBool() ? "0\r\nX-Trailer: 1\r\n\r\n" : "0\r\n\r\n");
  return out;
}

struct Outcome {
  bool ok = false;
  std::string text;  // the body, or the failure
  bool operator==(const Outcome&) const = default;
};

Outcome read(const std::vector<std::uint8_t>& wire, const ReplyHead& head, std::size_t cap,
             std::size_t step) {
  auto body = lumisk::http::read_reply_body(wire, head, cap, step);
  if (!body) return {false, body.error().text};
  if (body->size() > cap) __builtin_trap();
  return {true, std::string(body->begin(), body->end())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  ReplyHead head;
  head.status = provider.PickValueInArray<std::uint16_t>({200, 200, 200, 204, 304});
  head.gzip = provider.ConsumeBool();
  head.chunked = provider.ConsumeBool();
  head.other_transfer_coding = !head.chunked && provider.ConsumeBool();
  const bool with_length = provider.ConsumeBool();
  const bool build_gzip = head.gzip && provider.ConsumeBool();
  const bool build_chunks = head.chunked && provider.ConsumeBool();
  const std::size_t cap =
      provider.ConsumeBool() ? provider.ConsumeIntegralInRange<std::size_t>(0, 5000) : std::size_t{10} << 20;
  const std::size_t step = provider.ConsumeIntegralInRange<std::size_t>(1, 70000);
  const std::uint64_t length_slack = provider.ConsumeIntegralInRange<std::uint64_t>(0, 20);
  const bool length_short = provider.ConsumeBool();

  std::vector<std::uint8_t> encoded =
      build_gzip ? lumisk::fuzz::gzip_input(provider) : provider.ConsumeRemainingBytes<std::uint8_t>();
  std::vector<std::uint8_t> wire = build_chunks ? chunk(encoded, provider) : encoded;
  if (with_length) {
    // Mostly the right length; sometimes more (the body is cut off) or less.
    std::uint64_t n = wire.size();
    head.content_length = length_short ? (n > length_slack ? n - length_slack : 0) : n + length_slack;
  }

  const Outcome whole = read(wire, head, cap, 1 << 20);
  if (!(read(wire, head, cap, step) == whole)) __builtin_trap();

  // What a plain reading of the whole input gives.
  if (head.status == 204 || head.status == 304) {
    if (!(whole == Outcome{true, ""})) __builtin_trap();
    return 0;
  }
  std::vector<std::uint8_t> framed = wire;
  bool cut = false;
  if (head.chunked) {
    auto unchunked = unchunk(wire);
    if (!unchunked) {
      if (whole.ok) __builtin_trap();  // a broken coding never gives a body
      return 0;
    }
    framed = std::move(*unchunked);
  } else if (head.content_length && !head.other_transfer_coding) {
    cut = *head.content_length > wire.size();
    framed.resize(std::min<std::uint64_t>(*head.content_length, wire.size()));
  }
  const std::string too_large = lumisk::http::body_too_large_text(cap);
  if (!head.gzip) {
    if (framed.size() > cap) {
      if (!(whole == Outcome{false, too_large})) __builtin_trap();
    } else if (cut) {
      if (!(whole == Outcome{false, CUT_OFF})) __builtin_trap();
    } else if (!(whole == Outcome{true, std::string(framed.begin(), framed.end())})) {
      __builtin_trap();
    }
    return 0;
  }
  const Inflated inflated = lumisk::fuzz::inflate_whole(framed, cap);
  switch (inflated.outcome) {
    case Inflated::Outcome::Corrupt:
      if (whole.ok) __builtin_trap();
      if (whole.text.rfind("invalid gzip data", 0) != 0 &&
          !(inflated.past_cap_before_fault && whole.text == too_large))
        __builtin_trap();
      break;
    case Inflated::Outcome::TooLarge:
      if (!(whole == Outcome{false, too_large})) __builtin_trap();
      break;
    case Inflated::Outcome::Cut:
      if (!(whole == Outcome{false, cut ? CUT_OFF : "invalid gzip data: unexpected end of stream"}))
        __builtin_trap();
      break;
    case Inflated::Outcome::Whole:
      if (!(whole == (cut ? Outcome{false, CUT_OFF}
                          : Outcome{true, std::string(inflated.bytes.begin(), inflated.bytes.end())})))
        __builtin_trap();
      break;
  }
  return 0;
}
