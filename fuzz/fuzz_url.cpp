// Reads fuzzed text as a URL, alone and against a fuzzed base, and checks that
// what the reader writes reads back as the same URL.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/http/url.hpp"

using lumisk::http::parse_url;
using lumisk::http::Url;

namespace {

void check_round_trip(const Url& url) {
  const std::string text = url.serialize();
  auto again = parse_url(text);
  if (!again.ok() || again->serialize() != text || !(*again == url)) std::abort();
  Url hidden = url;
  if (!hidden.password.empty()) hidden.password = "***";
  if (url.serialize_redacted() != hidden.serialize()) std::abort();
  (void)url.port_or_default();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool with_base = provider.ConsumeBool();
  const std::string base_text = with_base ? provider.ConsumeRandomLengthString(256) : std::string();
  const std::string input = provider.ConsumeRemainingBytesAsString();

  auto alone = parse_url(input);
  if (alone.ok()) check_round_trip(*alone);
  if (!with_base) return 0;
  auto base = parse_url(base_text);
  if (!base.ok()) return 0;
  check_round_trip(*base);
  auto resolved = parse_url(input, &base.value());
  if (resolved.ok()) check_round_trip(*resolved);
  return 0;
}
