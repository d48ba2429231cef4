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

  // Appends what `in` decodes to `out`; the description of the fault on
  // corrupt data, or the size text when the cap is passed.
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
