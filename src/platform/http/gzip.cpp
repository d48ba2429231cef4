#include "platform/http/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace lumisk::http {

std::string body_too_large_text(std::size_t limit) {
  return "response body larger than " + std::to_string(limit) + " bytes";
}

struct GzipDecoder::State {
  z_stream stream{};
  bool initialised = false;
  bool member_open = false;  // inside a gzip member that has not ended yet
  bool failed = false;
  std::size_t max_output = 0;
  std::size_t produced = 0;
  std::vector<std::uint8_t> chunk;  // feed()'s output before it is appended
  ~State() {
    if (initialised) inflateEnd(&stream);
  }
};

GzipDecoder::GzipDecoder(std::size_t max_output) : state_(std::make_unique<State>()) {
  state_->max_output = max_output;
  // 16 + MAX_WBITS: the gzip wrapper only, no raw or zlib streams.
  state_->initialised = inflateInit2(&state_->stream, 16 + MAX_WBITS) == Z_OK;
}
GzipDecoder::~GzipDecoder() = default;
GzipDecoder::GzipDecoder(GzipDecoder&&) noexcept = default;
GzipDecoder& GzipDecoder::operator=(GzipDecoder&&) noexcept = default;

Result<GzipDecoder::Progress, std::string> GzipDecoder::decode(std::span<const std::uint8_t> in,
                                                               std::span<std::uint8_t> out) {
  State& s = *state_;
  if (!s.initialised) return err(std::string("gzip decoder could not be set up"));
  if (s.failed) return err(std::string("invalid gzip data"));
  // One byte of room past the cap is enough to see that the cap is passed.
  if (std::size_t room = s.max_output - s.produced; room < out.size()) out = out.first(room + 1);
  z_stream& z = s.stream;
  Progress progress;
  while (progress.produced < out.size()) {
    std::span<const std::uint8_t> rest_in = in.subspan(progress.used);
    std::span<std::uint8_t> rest_out = out.subspan(progress.produced);
    z.next_in = const_cast<Bytef*>(rest_in.data());  // zlib never writes through next_in
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(rest_in.size(), UINT_MAX));
    z.next_out = rest_out.data();
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(rest_out.size(), UINT_MAX));
    int rc = inflate(&z, Z_NO_FLUSH);
    auto used = static_cast<std::size_t>(z.next_in - rest_in.data());
    auto produced = static_cast<std::size_t>(z.next_out - rest_out.data());
    progress.used += used;
    progress.produced += produced;
    s.produced += produced;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      s.failed = true;
      return err(std::string("invalid gzip data") + (z.msg != nullptr ? std::string(": ") + z.msg : ""));
    }
    if (s.produced > s.max_output) {
      s.failed = true;
      return err(body_too_large_text(s.max_output));
    }
    if (used > 0 || produced > 0) s.member_open = rc != Z_STREAM_END;
    if (rc == Z_STREAM_END) {
      // Another member may follow (concatenated gzip files decode as one).
      inflateReset(&z);
      if (progress.used == in.size()) break;
      continue;
    }
    if (rc == Z_BUF_ERROR) break;  // nothing more can be done with what was given
    if (z.avail_out > 0) break;    // the input is used up and nothing is held back
  }
  return progress;
}

Result<void, std::string> GzipDecoder::feed(std::span<const std::uint8_t> in,
                                            std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t>& chunk = state_->chunk;
  chunk.resize(16384);
  for (;;) {
    auto step = decode(in, chunk);
    if (!step) return err(std::move(step.error()));
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(step->produced));
    in = in.subspan(step->used);
    // A full chunk may mean that zlib holds more output back.
    if ((in.empty() && step->produced < chunk.size()) || (step->used == 0 && step->produced == 0)) return {};
  }
}

Result<void, std::string> GzipDecoder::finish() const {
  if (state_->failed) return err(std::string("invalid gzip data"));
  if (state_->member_open) return err(std::string("invalid gzip data: unexpected end of stream"));
  return {};
}

}  // namespace lumisk::http
