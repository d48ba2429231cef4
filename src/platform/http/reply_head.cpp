/*
 * Turns a byte stream into the head of an HTTP reply. MemorySource hands out bytes from memory in
 * steps, and BufferedReader sits on any ByteSource, giving out lines for the head and then raw
 * bytes. Bytes read past the head's blank line stay in the reader's buffer, and the body reader
 * gets them through the same BufferedReader. read_reply_head reads a status line, then header
 * lines up to an empty one, and keep_header records in ReplyHead the location, the length, the
 * transfer coding and gzip. Failures become HeadError texts that quote the offending line through
 * render_line.
 */
#include "platform/http/reply_head.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace lumisk::http {

Result<std::size_t, ReadError> MemorySource::read_some(std::span<std::uint8_t> out) {
  // step_ is never 0, because the constructor turns 0 into 1, so n is 0 only for an empty `out` or
  // when the bytes are used up; a caller reads that 0 as the end of the stream.
  std::size_t n = std::min({out.size(), bytes_.size(), step_});
  if (n > 0) std::memcpy(out.data(), bytes_.data(), n);
  bytes_ = bytes_.subspan(n);
  return n;
}

namespace {
constexpr std::size_t READ_CHUNK = 16384;
}

Result<std::string, LineError> BufferedReader::read_line(std::size_t max_length) {
  // Bytes that have already been searched are not searched again: after a read that brings no "\n"
  // the search resumes at the old end, so a line that arrives one byte at a time still costs time
  // in proportion to its length.
  std::size_t scanned = begin_;  // bytes before this one hold no "\n"
  for (;;) {
    auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_);
    auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(scanned);
    auto filled = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
    auto newline = std::find(from, filled, std::uint8_t{'\n'});
    if (newline != filled) {
      std::string line(first, newline);
      // begin_ moves past the "\n" before the length check, so a line that is too long is still
      // consumed and the next read starts after it.
      begin_ = static_cast<std::size_t>(newline - buffer_.begin()) + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The check comes after the "\r" is dropped: a line of exactly max_length bytes followed by
      // "\r\n" passes.
      if (line.size() > max_length) return err(LineError{LineError::Kind::TooLong, {}, {}});
      return line;
    }
    scanned = end_;
    // One byte of slack for the "\r" that may come before the "\n".
    if (end_ - begin_ > max_length + 1) return err(LineError{LineError::Kind::TooLong, {}, {}});
    // Keep the buffer from growing with lines already handed out.
    if (begin_ > 0) {
      // memmove because the kept bytes can overlap their new place; scanned and end_ shift by the
      // same amount, so they stay relative to begin_.
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      scanned -= begin_;
      end_ -= begin_;
      begin_ = 0;
    }
    // The room grows by doubling, so that a source handing out a byte at a
    // time still costs time in proportion to the bytes.
    if (end_ == buffer_.size()) buffer_.resize(std::max(READ_CHUNK, 2 * buffer_.size()));
    // The read goes into the space after end_; buffer_ only grows, and it is reused across lines.
    auto got = source_.read_some(std::span(buffer_).subspan(end_));
    if (!got) return err(LineError{LineError::Kind::Read, {}, std::move(got.error())});
    end_ += *got;
    if (*got == 0) {
      // After compaction begin_ is 0, so end_ of 0 means the stream ended between lines (Eof); any
      // bytes left form an unfinished line, which is returned and then cleared from the buffer.
      if (end_ == 0) return err(LineError{LineError::Kind::Eof, {}, {}});
      std::string partial(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
      begin_ = end_ = 0;
      return err(LineError{LineError::Kind::Unterminated, std::move(partial), {}});
    }
  }
}

Result<std::size_t, ReadError> BufferedReader::read_some(std::span<std::uint8_t> out) {
  // Buffered bytes go first, so that body bytes read along with the head are not lost.
  if (begin_ < end_) {
    std::size_t n = std::min(out.size(), end_ - begin_);
    std::memcpy(out.data(), buffer_.data() + begin_, n);
    begin_ += n;
    // Resetting to 0 once the buffer is drained lets a later read_line start at the front of the
    // buffer without a memmove.
    if (begin_ == end_) begin_ = end_ = 0;
    return n;
  }
  // With nothing buffered, the source writes straight into `out` with no copy.
  return source_.read_some(out);
}

std::string render_line(std::string_view line) {
  constexpr std::size_t SHOWN = 200;
  // The escapes keep the quoted text unambiguous: a raw byte 0xff shows as \xff, and a quote shows
  // as \".
  static const char HEX[] = "0123456789abcdef";
  std::string text = "\"";
  for (std::size_t i = 0; i < line.size() && i < SHOWN; ++i) {
    auto c = static_cast<unsigned char>(line[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      text += "\\x";
      text += HEX[c >> 4];
      text += HEX[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  text += '"';
  // The "..." goes after the closing quote, so it cannot be taken for bytes of the line.
  if (line.size() > SHOWN) text += "...";
  return text;
}

namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // OR-ing with 0x20 folds 'A'..'Z' onto 'a'..'z', so one range test covers both cases.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  // strchr would match the string's terminating NUL when c is 0, hence the extra test.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Folds ASCII letters only, whatever the locale.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// The last element of a comma-separated list, trimmed.
std::string_view last_list_element(std::string_view value) {
  // For example "gzip, chunked" gives "chunked", and a value without a comma is returned whole,
  // trimmed.
  auto comma = value.rfind(',');
  return trim_ows(comma == std::string_view::npos ? value : value.substr(comma + 1));
}

// `part` appears only in the text of Read failures; every line failure counts as a Network error.
HeadError line_failure(const LineError& e, std::string_view part) {
  switch (e.kind) {
    case LineError::Kind::Eof: return {HeadError::Kind::Network, "Unexpected EOF"};
    case LineError::Kind::Unterminated:
      return {HeadError::Kind::Network, "Header field didn't end with \\n: " + render_line(e.partial)};
    case LineError::Kind::TooLong:
      return {HeadError::Kind::Network,
              "header field longer than " + std::to_string(MAX_HEADER_LINE) + " bytes"};
    case LineError::Kind::Read: break;
  }
  return {HeadError::Kind::Network,
          "Network Error: Error encountered in " + std::string(part) + ": " + e.read.text};
}

// Every header line is checked (the name is a token, the value has no control bytes except tab),
// including headers that are not kept.
Result<void, HeadError> keep_header(std::string_view line, ReplyHead& head) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos)
    return err(HeadError{HeadError::Kind::BadHeader, "header line without a colon: " + render_line(line)});
  std::string_view name = line.substr(0, colon);
  if (name.empty() || !std::all_of(name.begin(), name.end(),
                                   [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
    return err(HeadError{HeadError::Kind::BadHeader, "invalid header name: " + render_line(line)});
  std::string_view value = trim_ows(line.substr(colon + 1));
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f)
      return err(HeadError{HeadError::Kind::BadHeader, "invalid header value: " + render_line(line)});
  }
  if (iequals(name, "location")) {
    head.location = std::string(value);
  } else if (iequals(name, "content-length")) {
    std::uint64_t length = 0;
    // from_chars accepts no sign or space, the end test rejects a value like "12a", and a value
    // too large for 64 bits sets ec; a repeated Content-Length is accepted only with the same
    // value.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size() ||
        (head.content_length && *head.content_length != length))
      return err(HeadError{HeadError::Kind::BadHeader, "invalid Content-Length: " + render_line(value)});
    head.content_length = length;
  } else if (iequals(name, "transfer-encoding")) {
    // "gzip, chunked" sets chunked; "chunked, gzip" clears it and sets other_transfer_coding, so
    // the body is then read to the end of the connection. A later Transfer-Encoding line replaces
    // the earlier one.
    bool chunked = iequals(last_list_element(value), "chunked");
    head.chunked = chunked;
    head.other_transfer_coding = !chunked;
  } else if (iequals(name, "content-encoding")) {
    std::string_view coding = last_list_element(value);
    // Only the last coding counts, and gzip is cleared again when a later Content-Encoding line
    // names another coding.
    head.gzip = iequals(coding, "gzip") || iequals(coding, "x-gzip");
  }
  return {};
}

}  // namespace

Result<std::uint16_t, std::string> parse_status_line(std::string_view line) {
  auto bad = [&] { return err("invalid status line: " + render_line(line)); };
  // The shortest accepted line is "HTTP/1.1 200", 12 bytes with no reason phrase.
  if (line.size() < 12 || !(line.starts_with("HTTP/1.1 ") || line.starts_with("HTTP/1.0 "))) return bad();
  std::string_view code = line.substr(9, 3);
  // A leading '0' is rejected, so a status is always between 100 and 999.
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) || code[0] == '0')
    return bad();
  // After the code comes either the end of the line or a space.
  if (line.size() > 12 && line[12] != ' ') return bad();
  for (char ch : line.substr(12)) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return bad();
  }
  return static_cast<std::uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
}

Result<ReplyHead, HeadError> read_reply_head(BufferedReader& reader) {
  for (;;) {
    auto status_line = reader.read_line(MAX_HEADER_LINE);
    if (!status_line) return err(line_failure(status_line.error(), "the status line"));
    auto status = parse_status_line(*status_line);
    if (!status) return err(HeadError{HeadError::Kind::BadStatus, std::move(status.error())});
    // Each reply starts from an empty head, so the headers of a skipped interim reply are not
    // kept.
    ReplyHead head;
    head.status = *status;
    for (;;) {
      auto line = reader.read_line(MAX_HEADER_LINE);
      if (!line) return err(line_failure(line.error(), "a header"));
      if (line->empty()) break;
      // A line that begins with white space would continue the previous header (obsolete folding);
      // it is rejected rather than joined.
      if (line->front() == ' ' || line->front() == '\t')
        return err(HeadError{HeadError::Kind::BadHeader, "folded header line: " + render_line(*line)});
      if (auto kept = keep_header(*line, head); !kept) return err(std::move(kept.error()));
    }
    // An interim reply announces the final one, which follows on the same connection.
    if (head.status >= 100 && head.status < 200 && head.status != 101) continue;
    return head;
  }
}

Result<ReplyHead, HeadError> parse_reply_head(std::span<const std::uint8_t> bytes, std::size_t step) {
  MemorySource source(bytes, step);
  BufferedReader reader(source);
  return read_reply_head(reader);
}

}  // namespace lumisk::http
