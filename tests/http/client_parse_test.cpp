// The pure parts of the client: the reply head, chunked decoding and gzip.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/http_script_server.hpp"
#include "platform/http/chunked.hpp"
#include "platform/http/gzip.hpp"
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

}  // namespace
}  // namespace lumisk::http
