#include "platform/http/gzip.hpp"

#include <zlib.h>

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

Result<void, std::string> GzipDecoder::feed(std::span<const std::uint8_t> in,
                                            std::vector<std::uint8_t>& out) {
  State& s = *state_;
  if (!s.initialised) return err(std::string("gzip decoder could not be set up"));
  if (s.failed) return err(std::string("invalid gzip data"));
  z_stream& z = s.stream;
  z.next_in = const_cast<Bytef*>(in.data());  // zlib never writes through next_in
  z.avail_in = static_cast<uInt>(in.size());
  std::uint8_t chunk[16384];
  bool output_pending = false;  // inflate filled the chunk and may hold more
  while (z.avail_in > 0 || output_pending) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t n = sizeof chunk - z.avail_out;
    if (rc == Z_BUF_ERROR && n == 0) break;  // everything given is used up
    if (rc != Z_OK && rc != Z_STREAM_END) {
      s.failed = true;
      return err(std::string("invalid gzip data") + (z.msg != nullptr ? std::string(": ") + z.msg : ""));
    }
    if (n > s.max_output - s.produced) {
      s.failed = true;
      return err(body_too_large_text(s.max_output));
    }
    s.produced += n;
    out.insert(out.end(), chunk, chunk + n);
    output_pending = z.avail_out == 0;
    s.member_open = rc != Z_STREAM_END;
    if (rc == Z_STREAM_END) {
      // Another member may follow (concatenated gzip files decode as one).
      inflateReset(&z);
      output_pending = false;
    }
  }
  return {};
}

Result<void, std::string> GzipDecoder::finish() const {
  if (state_->failed) return err(std::string("invalid gzip data"));
  if (state_->member_open) return err(std::string("invalid gzip data: unexpected end of stream"));
  return {};
}

}  // namespace lumisk::http
