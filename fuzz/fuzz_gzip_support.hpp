// Shared by the fuzz targets that meet gzip: inputs that are often valid
// gzip, and zlib's own reading of a whole input as the yardstick.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumisk::fuzz {

inline std::vector<std::uint8_t> gzip_member(const std::string& text, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, text.size()) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Raw bytes; or one or two members compressed here, their text repeated so
// that small inputs expand past small caps, then perhaps cut short, damaged
// in one byte, or followed by bytes that are no gzip.
inline std::vector<std::uint8_t> gzip_input(FuzzedDataProvider& provider) {
  if (provider.ConsumeBool()) return provider.ConsumeRemainingBytes<std::uint8_t>();
  const int level = provider.ConsumeIntegralInRange(0, 9);
  const unsigned repeat = provider.ConsumeIntegralInRange(1u, 300u);
  const bool second = provider.ConsumeBool();
  const int damage = provider.ConsumeIntegralInRange(0, 3);
  const std::size_t where = provider.ConsumeIntegral<std::size_t>();
  const auto value = provider.ConsumeIntegral<std::uint8_t>();
  const std::string unit = provider.ConsumeRandomLengthString(64);
  std::string text;
  for (unsigned i = 0; i < repeat; ++i)
    text += unit;
  std::vector<std::uint8_t> bytes = gzip_member(text, level);
  if (second) {
    std::vector<std::uint8_t> more = gzip_member(provider.ConsumeRemainingBytesAsString(), level);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  if (bytes.empty()) return bytes;
  switch (damage) {
    case 1: bytes.resize(where % bytes.size()); break;
    case 2: bytes[where % bytes.size()] ^= value == 0 ? 1 : value; break;
    case 3: bytes.push_back(value); break;
    default: break;
  }
  return bytes;
}

struct Inflated {
  enum class Outcome { Whole, Cut, Corrupt, TooLarge };
  Outcome outcome = Outcome::Whole;
  std::vector<std::uint8_t> bytes;  // Whole and Cut: what was decoded
  // Corrupt: more than the cap was decoded in the very call that met the
  // fault, so a reader given less input at a time may pass the cap first.
  bool past_cap_before_fault = false;
};

// zlib over the whole input at once, member after member, into room for one
// byte more than `cap`: Whole when every member ended, Cut when the last one
// did not.
inline Inflated inflate_whole(const std::vector<std::uint8_t>& input, std::size_t cap) {
  Inflated result;
  const std::size_t room = cap + 1;
  std::vector<std::uint8_t> out(std::min<std::size_t>(room, 4096));
  std::size_t produced = 0;
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  bool open = false;
  bool full = false;  // zlib may hold more output back
  while (produced < room && (z.avail_in > 0 || full)) {
    if (produced == out.size()) out.resize(std::min(room, out.size() * 2));
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(out.size() - produced);
    const uInt in_before = z.avail_in;
    const uInt out_before = z.avail_out;
    int rc = inflate(&z, Z_NO_FLUSH);
    produced = out.size() - z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      result.outcome = Inflated::Outcome::Corrupt;
      break;
    }
    if (z.avail_in != in_before || z.avail_out != out_before) open = rc != Z_STREAM_END;
    full = z.avail_out == 0;
    if (rc == Z_STREAM_END)
      inflateReset(&z);
    else if (rc == Z_BUF_ERROR && z.avail_out > 0)
      break;
  }
  inflateEnd(&z);
  if (result.outcome == Inflated::Outcome::Corrupt) {
    result.past_cap_before_fault = produced > cap;
    return result;
  }
  if (produced > cap) {
    result.outcome = Inflated::Outcome::TooLarge;
    return result;
  }
  result.outcome = open ? Inflated::Outcome::Cut : Inflated::Outcome::Whole;
  out.resize(produced);
  result.bytes = std::move(out);
  return result;
}

}  // namespace lumisk::fuzz
