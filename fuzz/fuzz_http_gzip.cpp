// The gzip decoder fed in pieces against zlib inflating the whole input in
// one go: the same bytes, the same kind of failure, and never more than the
// cap. Inputs are raw bytes, or text that this target compresses itself (and
// then cuts, damages or follows with more) so that deep paths are reached.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_gzip_support.hpp"
#include "platform/http/gzip.hpp"

using lumisk::fuzz::Inflated;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::size_t step = provider.ConsumeIntegralInRange<std::size_t>(1, 5000);
  const std::size_t cap =
      provider.ConsumeBool() ? provider.ConsumeIntegralInRange<std::size_t>(0, 4096) : std::size_t{1} << 20;
  const std::vector<std::uint8_t> input = lumisk::fuzz::gzip_input(provider);

  const Inflated expected = lumisk::fuzz::inflate_whole(input, cap);

  lumisk::http::GzipDecoder decoder(cap);
  std::vector<std::uint8_t> out;
  bool failed = false;
  std::string failure;
  for (std::size_t at = 0; at < input.size() && !failed; at += step) {
    std::span<const std::uint8_t> piece(input.data() + at, std::min(step, input.size() - at));
    if (auto fed = decoder.feed(piece, out); !fed) {
      failed = true;
      failure = fed.error();
    }
  }
  if (out.size() > cap) __builtin_trap();
  const bool finished = !failed && decoder.finish().ok();

  switch (expected.outcome) {
    case Inflated::Outcome::Whole:
      if (!finished || out != expected.bytes) __builtin_trap();
      break;
    case Inflated::Outcome::Cut:
      if (failed || finished || out != expected.bytes) __builtin_trap();
      break;
    case Inflated::Outcome::Corrupt:
      if (!failed) __builtin_trap();
      if (failure.rfind("invalid gzip data", 0) != 0 &&
          !(expected.past_cap_before_fault && failure == lumisk::http::body_too_large_text(cap)))
        __builtin_trap();
      break;
    case Inflated::Outcome::TooLarge:
      if (!failed || failure != lumisk::http::body_too_large_text(cap)) __builtin_trap();
      break;
  }
  return 0;
}
