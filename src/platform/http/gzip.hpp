// Decoding of gzip-encoded bodies (RFC 1952), fed with bytes as they arrive,
// with a cap on the decoded size so that a small body cannot expand without bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace lumisk::http {

class GzipDecoder {
 public:
  // Fails every feed once more than `max_output` bytes would have been decoded.
  explicit GzipDecoder(std::size_t max_output);
  ~GzipDecoder();
  GzipDecoder(GzipDecoder&&) noexcept;
  GzipDecoder& operator=(GzipDecoder&&) noexcept;

  struct Progress {
    std::size_t used = 0;      // bytes taken from the front of `in`
    std::size_t produced = 0;  // decoded bytes written to the front of `out`
  };
  // Decodes from `in` straight into `out` until `in` is used up or `out` is
  // full (zlib may then hold decoded bytes back for the next call); the
  // description of the fault on corrupt data, or the size text when the cap
  // is passed.
  Result<Progress, std::string> decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  // Appends what `in` decodes to `out`; fails as decode() does.
  Result<void, std::string> feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);
  // At the end of the body: fails when the last gzip member is incomplete.
  Result<void, std::string> finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "response body larger than N bytes"
std::string body_too_large_text(std::size_t limit);

}  // namespace lumisk::http
