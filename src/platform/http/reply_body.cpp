#include "platform/http/reply_body.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/http/chunked.hpp"
#include "platform/http/gzip.hpp"

namespace lumisk::http {

void BodyBytes::Free::operator()(std::uint8_t* p) const {
  std::free(p);
}

BodyBytes::BodyBytes(std::size_t capacity) {
  reserve(capacity);
}

void BodyBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_ && bytes_) return;
  void* grown = std::realloc(bytes_.get(), std::max<std::size_t>(capacity, 1));
  if (grown == nullptr) throw std::bad_alloc();
  (void)bytes_.release();  // realloc took the old block
  bytes_.reset(static_cast<std::uint8_t*>(grown));
  capacity_ = std::max(capacity, capacity_);
}

namespace {

constexpr std::string_view CUT_OFF = "response body closed before all bytes were read";
// Encoded bytes (chunks, gzip) are read this many at a time: few reads on a
// fast connection, and still within the cache.
constexpr std::size_t INPUT_BUFFER = 65536;
// Room for a body of unknown decoded size; it doubles as it fills.
constexpr std::size_t FIRST_ROOM = 65536;
// JSON shrinks to a fifth or less under gzip: room for eight times the
// compressed length rarely needs to grow.
constexpr std::uint64_t GZIP_ROOM_FACTOR = 8;

BodyError too_large(std::size_t limit) {
  return {body_too_large_text(limit), false};
}

// Takes the bytes that a reply's framing yields, gzip decoding them when the
// reply is gzip-encoded, into the body, within the cap.
class BodySink {
 public:
  BodySink(BodyBytes& body, std::size_t limit, bool gzip) : body_(body), limit_(limit) {
    if (gzip) gzip_.emplace(limit);
  }

  // The room after the body, grown when it is used up; one byte past the cap
  // is enough to see that the cap is passed.
  std::span<std::uint8_t> room() {
    const std::size_t most = limit_ < SIZE_MAX ? limit_ + 1 : limit_;
    if (body_.spare().empty() && body_.capacity() < most)
      body_.reserve(std::min(most, std::max<std::size_t>(body_.capacity() * 2, 4096)));
    return body_.spare();
  }

  Result<void, BodyError> take(std::span<const std::uint8_t> bytes) {
    if (!gzip_) {
      if (bytes.size() > limit_ - body_.size()) return err(too_large(limit_));
      while (!bytes.empty()) {
        std::span<std::uint8_t> into = room();
        std::size_t n = std::min(into.size(), bytes.size());
        std::memcpy(into.data(), bytes.data(), n);
        body_.commit(n);
        bytes = bytes.subspan(n);
      }
      return {};
    }
    // Until the input is used up and zlib holds nothing back, which it may
    // when the room ran out.
    for (;;) {
      std::span<std::uint8_t> into = room();
      auto step = gzip_->decode(bytes, into);
      if (!step) return err(BodyError{std::move(step.error()), false});
      body_.commit(step->produced);
      bytes = bytes.subspan(step->used);
      if ((bytes.empty() && step->produced < into.size()) || (step->used == 0 && step->produced == 0))
        return {};
    }
  }

  Result<void, BodyError> finish() const {
    if (gzip_) {
      if (auto finished = gzip_->finish(); !finished) return err(BodyError{finished.error(), false});
    }
    return {};
  }

 private:
  BodyBytes& body_;
  std::size_t limit_;
  std::optional<GzipDecoder> gzip_;
};

}  // namespace

Result<BodyBytes, BodyError> read_reply_body(BufferedReader& reader, const ReplyHead& head,
                                             std::size_t limit) {
  if (head.status == 204 || head.status == 304) return BodyBytes();
  std::optional<std::uint64_t> remaining;
  if (!head.chunked && !head.other_transfer_coding) remaining = head.content_length;
  // Without chunks or gzip the bytes on the wire are the body: they are read
  // straight into it.
  const bool direct = !head.chunked && !head.gzip;
  const std::size_t most = limit < SIZE_MAX ? limit + 1 : limit;
  std::uint64_t first_room = FIRST_ROOM;
  if (remaining && direct) first_room = *remaining;
  if (remaining && head.gzip)
    first_room = std::max<std::uint64_t>(
        FIRST_ROOM, std::min<std::uint64_t>(*remaining, most / GZIP_ROOM_FACTOR + 1) * GZIP_ROOM_FACTOR);
  first_room = std::min<std::uint64_t>(first_room, most);
  BodyBytes body(static_cast<std::size_t>(first_room));
  BodySink sink(body, limit, head.gzip);
  std::optional<ChunkedDecoder> chunked;
  if (head.chunked) chunked.emplace();
  std::unique_ptr<std::uint8_t[]> input;
  if (!direct) input = std::make_unique_for_overwrite<std::uint8_t[]>(INPUT_BUFFER);

  for (;;) {
    if (remaining && *remaining == 0) break;
    if (chunked && chunked->done()) break;
    std::span<std::uint8_t> into = direct ? sink.room() : std::span(input.get(), INPUT_BUFFER);
    if (remaining)
      into = into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), *remaining)));
    if (into.empty()) return err(too_large(limit));
    auto got = reader.read_some(into);
    if (!got) return err(BodyError{std::move(got.error().text), got.error().timed_out});
    if (*got == 0) {
      if (remaining || chunked) return err(BodyError{std::string(CUT_OFF), false});
      break;
    }
    if (remaining) *remaining -= *got;
    if (direct) {
      body.commit(*got);
      if (body.size() > limit) return err(too_large(limit));
      continue;
    }
    std::span<const std::uint8_t> bytes = into.first(*got);
    if (!chunked) {
      if (auto taken = sink.take(bytes); !taken) return err(std::move(taken.error()));
      continue;
    }
    while (!bytes.empty() && !chunked->done()) {
      auto step = chunked->next(bytes);
      if (!step) return err(BodyError{std::move(step.error()), false});
      if (!step->data.empty()) {
        if (auto taken = sink.take(step->data); !taken) return err(std::move(taken.error()));
      }
      bytes = bytes.subspan(step->used);
    }
  }
  if (auto finished = sink.finish(); !finished) return err(std::move(finished.error()));
  return body;
}

Result<BodyBytes, BodyError> read_reply_body(std::span<const std::uint8_t> bytes, const ReplyHead& head,
                                             std::size_t limit, std::size_t step) {
  MemorySource source(bytes, step);
  BufferedReader reader(source);
  return read_reply_body(reader, head, limit);
}

}  // namespace lumisk::http
