// The pure parts of the client: the reply head, chunked decoding, gzip and
// the body reader that combines them.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/http_script_server.hpp"
#include "platform/http/chunked.hpp"
#include "platform/http/gzip.hpp"
#include "platform/http/reply_body.hpp"
#include "platform/http/reply_head.hpp"

namespace lumisk::http {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// The head as "status|location|length|chunked|gzip", or "E<kind>:<text>".
std::string head_summary(std::string_view raw, std::size_t step = 4096) {
  auto head = parse_reply_head(bytes(raw), step);
  if (!head) return "E" + std::to_string(static_cast<int>(head.error().kind)) + ":" + head.error().text;
  return std::to_string(head->status) + "|" + head->location.value_or("-") + "|" +
         (head->content_length ? std::to_string(*head->content_length) : "-") + "|" +
         (head->chunked ? "chunked" : (head->other_transfer_coding ? "other" : "-")) + "|" +
         (head->gzip ? "gzip" : "-");
}

TEST(ReplyHead, ReadsWhatTheClientActsOn) {
  struct Case {
    std::string raw;
    std::string expected;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "200|-|12|-|-"},
      {"HTTP/1.0 404 Not Found\r\n\r\n", "404|-|-|-|-"},
      {"HTTP/1.1 204\r\n\r\n", "204|-|-|-|-"},  // no reason phrase
      {"HTTP/1.1 200 OK\n\n", "200|-|-|-|-"},   // bare line feeds
      {"HTTP/1.1 302 Found\r\nlocation:  /next \r\n\r\n", "302|/next|-|-|-"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 5\r\n\r\n",
       "200|-|5|chunked|-"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n", "200|-|-|other|-"},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\nX-Other: 1\r\n\r\n", "200|-|-|-|gzip"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n\r\n", "201|-|-|-|-"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", "200|-|3|-|-"},
      // Failures: 0 BadStatus, 1 BadHeader, 2 Network.
      {"", "E2:Unexpected EOF"},
      {"HTTP/1.1 200 OK\r\n", "E2:Unexpected EOF"},
      {"HTTP/1.1 200 O", "E2:Header field didn't end with \\n: \"HTTP/1.1 200 O\""},
      {"HTTP/1.1 200 OK\r\nServer: x\r", "E2:Header field didn't end with \\n: \"Server: x\\r\""},
      {"HTTP/2 200\r\n\r\n", "E0:invalid status line: \"HTTP/2 200\""},
      {"HTTP/1.1 20 OK\r\n\r\n", "E0:invalid status line: \"HTTP/1.1 20 OK\""},
      {"HTTP/1.1 2000 OK\r\n\r\n", "E0:invalid status line: \"HTTP/1.1 2000 OK\""},
      {"SSH-2.0-OpenSSH\r\n\r\n", "E0:invalid status line: \"SSH-2.0-OpenSSH\""},
      {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", "E1:header line without a colon: \"No colon here\""},
      {"HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", "E1:invalid header name: \"Bad Name: x\""},
      {"HTTP/1.1 200 OK\r\nA: b\r\n folded\r\n\r\n", "E1:folded header line: \" folded\""},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "E1:invalid Content-Length: \"-1\""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
       "E1:invalid Content-Length: \"4\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(head_summary(c.raw), c.expected) << c.raw;
    EXPECT_EQ(head_summary(c.raw, 1), c.expected) << "byte by byte: " << c.raw;
  }
}

TEST(ReplyHead, LineLimitIs102400BytesWithoutTheLineEnd) {
  std::string at_limit = "HTTP/1.1 200 OK\r\nX: " + std::string(MAX_HEADER_LINE - 3, 'a') + "\r\n\r\n";
  EXPECT_EQ(head_summary(at_limit), "200|-|-|-|-");
  std::string over = "HTTP/1.1 200 OK\r\nX: " + std::string(MAX_HEADER_LINE - 2, 'a') + "\r\n\r\n";
  EXPECT_EQ(head_summary(over), "E2:header field longer than 102400 bytes");
  // An endless line is refused without reading it all.
  std::string endless = "HTTP/1.1 200 " + std::string(5 * MAX_HEADER_LINE, 'x');
  EXPECT_EQ(head_summary(endless), "E2:header field longer than 102400 bytes");
}

TEST(ReplyHead, RenderingEscapesAndCuts) {
  EXPECT_EQ(render_line("a\"b\\c\x01\xff\t"), "\"a\\\"b\\\\c\\x01\\xff\\t\"");
  EXPECT_EQ(render_line(std::string(300, 'z')), "\"" + std::string(200, 'z') + "\"...");
}

TEST(Chunked, DecodesWholeAndInPieces) {
  struct Case {
    std::string raw;
    std::string expected;  // the data, or "E:" and the fault
  };
  const Case cases[] = {
      {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
      {"A;ext=1\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n", "0123456789"},
      {"3\nabc\n0\n\n", "abc"},
      {"0\r\n\r\n", ""},
      {"5\r\nhel", "E:response body closed before all bytes were read"},
      {"5\r\nhello\r\n", "E:response body closed before all bytes were read"},
      {"zz\r\n", "E:invalid chunk size line: \"zz\""},
      {"5\r\nhelloXX", "E:chunk data not followed by a line end"},
      {"11111111111111111\r\n", "E:invalid chunk size: too large"},
  };
  for (const Case& c : cases) {
    auto whole = decode_chunked(bytes(c.raw));
    std::string got = whole ? text(*whole) : "E:" + whole.error();
    EXPECT_EQ(got, c.expected) << c.raw;
    ChunkedDecoder decoder;
    std::vector<std::uint8_t> out;
    std::string piecewise;
    for (char ch : c.raw) {
      auto used = decoder.feed(bytes(std::string_view(&ch, 1)), out);
      if (!used) {
        piecewise = "E:" + used.error();
        break;
      }
    }
    if (piecewise.empty())
      piecewise = decoder.done() ? text(out) : "E:response body closed before all bytes were read";
    EXPECT_EQ(piecewise, c.expected) << "byte by byte: " << c.raw;
  }
}

TEST(Chunked, StopsAtTheEndOfTheBody) {
  ChunkedDecoder decoder;
  std::vector<std::uint8_t> out;
  auto used = decoder.feed(bytes("2\r\nok\r\n0\r\n\r\nEXTRA"), out);
  ASSERT_TRUE(used.ok());
  EXPECT_EQ(*used, 12u);
  EXPECT_TRUE(decoder.done());
  EXPECT_EQ(text(out), "ok");
}

TEST(Gzip, DecodesMembersAndRefusesCorruptOrHugeData) {
  std::string packed = testing::gzip_bytes("{\"result\":\"ok\"}");
  {
    GzipDecoder gzip(1000);
    std::vector<std::uint8_t> out;
    for (char c : packed + testing::gzip_bytes("!"))
      ASSERT_TRUE(gzip.feed(bytes(std::string_view(&c, 1)), out).ok());
    EXPECT_TRUE(gzip.finish().ok());
    EXPECT_EQ(text(out), "{\"result\":\"ok\"}!");
  }
  {
    GzipDecoder gzip(1000);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(gzip.feed(bytes(packed).first(packed.size() - 4), out).ok());
    EXPECT_EQ(gzip.finish().error(), "invalid gzip data: unexpected end of stream");
  }
  {
    GzipDecoder gzip(1000);
    std::vector<std::uint8_t> out;
    auto fed = gzip.feed(bytes("not gzip at all"), out);
    ASSERT_FALSE(fed.ok());
    EXPECT_EQ(fed.error(), "invalid gzip data: incorrect header check");
  }
  {
    // A bomb: a megabyte of zeros from about a kilobyte, against a cap of 64 KiB.
    std::string bomb = testing::gzip_bytes(std::string(1 << 20, '\0'));
    EXPECT_LT(bomb.size(), 2000u);
    GzipDecoder gzip(65536);
    std::vector<std::uint8_t> out;
    auto fed = gzip.feed(bytes(bomb), out);
    ASSERT_FALSE(fed.ok());
    EXPECT_EQ(fed.error(), "response body larger than 65536 bytes");
    EXPECT_LE(out.size(), 65536u);
  }
}

// The whole of `data` in chunks of `size` bytes, with the last chunk and an empty trailer.
std::string chunked(std::string_view data, std::size_t size) {
  std::string out;
  char line[32];
  for (std::size_t at = 0; at < data.size(); at += size) {
    std::string_view piece = data.substr(at, size);
    std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
    out += line;
    out += piece;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

enum class Framing { Length, Chunked, UntilClose };

// The body as text, or "E:" and the failure; `step` bytes per read.
std::string body_of(std::string_view data, Framing framing, bool gzip, std::size_t limit, std::size_t step) {
  std::string wire = gzip ? testing::gzip_bytes(data) : std::string(data);
  ReplyHead head;
  head.status = 200;
  head.gzip = gzip;
  if (framing == Framing::Length) head.content_length = wire.size();
  if (framing == Framing::Chunked) {
    head.chunked = true;
    wire = chunked(wire, 1000);
  }
  auto body = read_reply_body(bytes(wire), head, limit, step);
  if (!body) return "E:" + body.error().text;
  return std::string(body->begin(), body->end());
}

TEST(ReplyBody, EveryFramingAndEncodingUpToTheCap) {
  // Up to the cap every byte arrives, in order; one byte more is refused,
  // however the body is framed and encoded and however the reads fall. The
  // sizes run past the first room of 64 KiB so that the buffer must grow.
  const std::size_t cap = 300000;
  std::string text;
  for (std::size_t i = 0; text.size() < cap; ++i)
    text += std::to_string(i * 7919 % 100003) + ",";
  text.resize(cap);
  const std::string too_large = "E:response body larger than 300000 bytes";
  for (Framing framing : {Framing::Length, Framing::Chunked, Framing::UntilClose}) {
    for (bool gzip : {false, true}) {
      for (std::size_t step : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
        if (step == 7 && framing != Framing::Chunked && !gzip) continue;  // nothing new, only slow
        std::string where = "framing " + std::to_string(static_cast<int>(framing)) + (gzip ? " gzip" : "") +
                            " step " + std::to_string(step);
        EXPECT_EQ(body_of(text, framing, gzip, cap, step), text) << where;
        EXPECT_EQ(body_of(text.substr(0, 10), framing, gzip, cap, step), text.substr(0, 10)) << where;
        EXPECT_EQ(body_of("", framing, gzip, cap, step), "") << where;
        EXPECT_EQ(body_of(text + "x", framing, gzip, cap, step), too_large) << where;
      }
    }
  }
}

TEST(ReplyBody, CutOffAndBrokenBodies) {
  const std::string cut = "E:response body closed before all bytes were read";
  ReplyHead head;
  head.status = 200;
  head.content_length = 10;
  EXPECT_EQ(std::string("E:") + read_reply_body(bytes("12345"), head, 100).error().text, cut);
  // Bytes after the announced length are no part of the body.
  auto longer = read_reply_body(bytes("0123456789ABC"), head, 100);
  ASSERT_TRUE(longer.ok());
  EXPECT_EQ(std::string(longer->begin(), longer->end()), "0123456789");

  head = ReplyHead{};
  head.status = 200;
  head.chunked = true;
  EXPECT_EQ(std::string("E:") + read_reply_body(bytes("5\r\nhello\r\n"), head, 100).error().text, cut);
  EXPECT_EQ(read_reply_body(bytes("q\r\n"), head, 100).error().text, "invalid chunk size line: \"q\"");

  head = ReplyHead{};
  head.status = 200;
  head.gzip = true;
  std::string packed = testing::gzip_bytes("{\"result\":\"ok\"}");
  EXPECT_EQ(read_reply_body(bytes(packed.substr(0, packed.size() - 3)), head, 100).error().text,
            "invalid gzip data: unexpected end of stream");
  EXPECT_EQ(read_reply_body(bytes("plain text"), head, 100).error().text,
            "invalid gzip data: incorrect header check");

  // No body at all, whatever the head announces.
  for (std::uint16_t status : {204, 304}) {
    head = ReplyHead{};
    head.status = status;
    head.content_length = 5;
    auto body = read_reply_body(bytes("hello"), head, 100);
    ASSERT_TRUE(body.ok());
    EXPECT_TRUE(body->empty()) << status;
  }
}

}  // namespace
}  // namespace lumisk::http
