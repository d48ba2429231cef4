/*
 * Performs an HTTP/1.1 GET that follows redirects and turns each failure into an Error with
 * display text. For each hop, get checks the TLS server name and resolves the host. It then tries
 * the addresses in order within the connect limit and wraps the socket in a Connection bounded by
 * one overall deadline. It starts TLS for https, writes the request and reads the reply head. A
 * redirect starts the next hop on a new connection, a status of 400 or more becomes an Error, and
 * any other reply keeps its connection and reader inside the Response so that read_body can read
 * the body later.
 */
#include "platform/http/client.hpp"

#include <openssl/evp.h>

#include <cstring>

#include "platform/ascii.hpp"
#include "platform/http/reply_head.hpp"
#include "platform/http/socket.hpp"
#include "platform/http/tls.hpp"
#include "platform/os_error.hpp"

namespace lumisk::http {

// ---------------------------------------------------------------------------
// Failure texts

std::string_view error_kind_text(ErrorKind kind) {
  // The switch names every enumerator; the return after it only serves values outside them.
  switch (kind) {
    case ErrorKind::BadUrl: return "Bad URL";
    case ErrorKind::UnknownScheme: return "Unknown Scheme";
    case ErrorKind::DnsFailed: return "Dns Failed";
    case ErrorKind::ConnectionFailed: return "Connection Failed";
    case ErrorKind::TooManyRedirects: return "Too Many Redirects";
    case ErrorKind::BadStatus: return "Bad Status";
    case ErrorKind::BadHeader: return "Bad Header";
    case ErrorKind::NetworkError: return "Network Error";
    case ErrorKind::Status: return "HTTP status error";
  }
  return "Network Error";
}

std::string Error::text() const {
  if (kind == ErrorKind::Status) {
    std::string text = url.value_or("") + ": status code " + std::to_string(status);
    if (redirected_from) text += " (redirected from " + *redirected_from + ")";
    return text;
  }
  std::string text;
  if (url) text = *url + ": ";
  text += error_kind_text(kind);
  if (message) text += ": " + *message;
  if (cause) text += ": " + *cause;
  return text;
}

namespace {

// Sets status 0 and no redirected_from, so Status errors are built directly in get instead.
Error failure(ErrorKind kind, const std::string& url, std::optional<std::string> message,
              std::optional<std::string> cause) {
  return Error{kind, url, std::move(message), std::move(cause), 0, std::nullopt};
}

// ---------------------------------------------------------------------------
// The request

// Basic credentials: OpenSSL's encoder writes the padded RFC 4648 alphabet.
std::string base64(std::string_view in) {
  // Four characters per started group of three input bytes, plus one for the NUL that
  // EVP_EncodeBlock writes: 5 bytes give 4*((5+2)/3)+1 = 9, written is 8, and the resize drops the
  // NUL.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string request_text(const Url& url) {
  std::string text = "GET " + url.path;
  if (url.query) text += "?" + *url.query;
  // The port is sent in Host only when the URL names one, so a default port is left out.
  text += " HTTP/1.1\r\nHost: " + url.host;
  if (url.port) text += ":" + std::to_string(*url.port);
  text += "\r\nUser-Agent: ";
  text += USER_AGENT;
  text += "\r\nAccept: */*\r\naccept-encoding: gzip\r\n";
  // Either part alone is enough: user "a" with an empty password sends base64 of "a:". Both parts
  // are percent-decoded before encoding.
  if (!url.username.empty() || !url.password.empty())
    text += "Authorization: Basic " +
            base64(ascii::percent_decode(url.username) + ":" + ascii::percent_decode(url.password)) + "\r\n";
  text += "\r\n";
  return text;
}

// ---------------------------------------------------------------------------
// Connecting

Result<std::vector<SocketAddress>, Error> resolve(const Url& url, const std::string& shown_url) {
  std::string host = url.host;
  // The brackets of an IPv6 literal are stripped before resolution; the last argument says whether
  // the host is something other than a domain name.
  if (url.host_kind == HostKind::Ipv6 && host.size() >= 2 && host.front() == '[')
    host = host.substr(1, host.size() - 2);
  std::string port = std::to_string(url.port_or_default());
  auto addresses = resolve_stream_addresses(host, port, url.host_kind != HostKind::Domain);
  if (!addresses)
    return err(failure(ErrorKind::DnsFailed, shown_url, "resolve dns name '" + url.host + ":" + port + "'",
                       std::move(addresses.error())));
  // Resolution can succeed with no addresses; this case gets its own message.
  if (addresses->empty())
    return err(failure(ErrorKind::DnsFailed, shown_url, "No ip address for " + url.host, std::nullopt));
  return std::move(*addresses);
}

// Whether a name can travel as a TLS server name: dot-separated labels of
// letters, digits, "-" and "_", each 1 to 63 long, at most 253 in all, with
// one final dot allowed.
bool is_tls_server_name(std::string_view host) {
  // A single trailing dot is dropped first, so "a.b." is checked as "a.b".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      // A dot right after another dot, or at the start, means an empty label.
      if (label == 0) return false;
      label = 0;
      continue;
    }
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed || ++label > 63) return false;
  }
  // The last label must not be empty: "." trims to "" and fails the earlier check.
  return label > 0;
}

// The connection phase: resolution, then the addresses in order until one
// accepts, all within `limit` from now.
Result<Socket, Error> open_connection(const Url& url, const std::string& shown_url, Clock::duration limit) {
  // The phase end is fixed before resolving, so time spent on DNS shrinks every connect attempt.
  Clock::time_point phase_end = Clock::now() + limit;
  auto addresses = resolve(url, shown_url);
  if (!addresses) return err(std::move(addresses.error()));
  std::string last_error = "connection timed out";
  for (const SocketAddress& address : *addresses) {
    Clock::time_point now = Clock::now();
    if (now >= phase_end)
      return err(failure(ErrorKind::NetworkError, shown_url, std::nullopt, std::string(TIMED_OUT_READING)));
    Clock::duration attempt = phase_end - now;
    // With several addresses each attempt gets half of what remains, so a later address still has
    // time: with 30 s, a first attempt timing out at 15 s leaves the second 7.5 s.
    if (addresses->size() > 1) attempt /= 2;
    auto socket = connect_stream(address, attempt);
    if (socket) return std::move(*socket);
    last_error = std::move(socket.error());
  }
  return err(failure(ErrorKind::ConnectionFailed, shown_url, "Connect error", last_error));
}

}  // namespace

// ---------------------------------------------------------------------------
// The connection: plain or TLS, every read and write bounded by the deadline

class Connection : public ByteSource {
 public:
  Connection(Socket socket, Clock::time_point deadline) : socket_(std::move(socket)), deadline_(deadline) {}

  Result<void, TlsFailure> start_tls(const TrustAnchors& anchors, const Url& url) {
    // The handshake runs on the already connected descriptor under the same overall deadline,
    // checking the URL's host.
    auto session = TlsSession::connect(socket_.fd(), deadline_, anchors, url.host, url.host_kind);
    if (!session) return err(std::move(session.error()));
    tls_.emplace(std::move(*session));
    return {};
  }

  Result<std::size_t, ReadError> read_some(std::span<std::uint8_t> out) override {
    // The deadline is checked before each read; the flag marks the failure as a time-out.
    if (Clock::now() >= deadline_) return err(ReadError{std::string(TIMED_OUT_READING), true});
    if (tls_) return tls_->read_some(out);  // its BIO sets the socket's limit
    // The socket limit is set again before every receive, so no single call can run past the
    // deadline.
    set_socket_time_limit(socket_.fd(), deadline_);
    auto n = receive_some(socket_, out);
    if (!n) return err(system_failure(n.error()));
    return *n;
  }

  Result<void, ReadError> write_all(std::span<const std::uint8_t> bytes) {
    if (Clock::now() >= deadline_) return err(ReadError{std::string(TIMED_OUT_READING), true});
    if (tls_) return tls_->write_all(bytes);
    // send_some may take only part of the bytes, so the rest is resent until none remain.
    while (!bytes.empty()) {
      set_socket_time_limit(socket_.fd(), deadline_);
      auto n = send_some(socket_, bytes);
      if (!n) return err(system_failure(n.error()));
      bytes = bytes.subspan(*n);
    }
    return {};
  }

 private:
  static ReadError system_failure(int code) {
    bool timed_out = is_timed_out_error(code);
    // Every time-out code is reported through one code's text, so time-outs read alike.
    return {os_error_text(timed_out ? timed_out_error_code() : code), timed_out};
  }

  Socket socket_;
  Clock::time_point deadline_;
  std::optional<TlsSession> tls_;
};

// ---------------------------------------------------------------------------
// The reply

struct Response::Body {
  // The connection is declared before the reader that refers to it, so the reader is destroyed
  // first.
  std::unique_ptr<Connection> connection;
  std::unique_ptr<BufferedReader> reader;
  ReplyHead head;
};

Response::Response() = default;
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

Result<BodyBytes, BodyError> Response::read_body(std::size_t limit) {
  // A Response without a body (for example one moved from) reads as empty.
  if (!body_) return BodyBytes();
  return read_reply_body(*body_->reader, body_->head, limit);
}

// ---------------------------------------------------------------------------
// GET with redirects

namespace {

bool is_web_scheme(const Url& url) {
  return url.scheme == "http" || url.scheme == "https";
}

}  // namespace

Result<Url, Error> follow_location(const Url& current, std::string_view location, const std::string& shown) {
  // A relative Location is resolved against the current URL.
  auto next = parse_url(location, &current);
  if (!next)
    return err(failure(ErrorKind::BadUrl, shown, "Bad redirection: " + std::string(location),
                       std::string(url_error_description(next.error()))));
  // Only a redirect can lead elsewhere: the interface always writes http or https.
  if (!is_web_scheme(*next))
    return err(failure(ErrorKind::UnknownScheme, shown, next->serialize_redacted(), std::nullopt));
  return std::move(*next);
}

Result<Response, Error> get(std::string_view url_text, const ClientSettings& settings) {
  // One deadline for all hops: redirects do not restart the clock.
  Clock::time_point deadline = Clock::now() + settings.timeout;
  auto parsed = parse_url(url_text);
  if (!parsed)
    return err(Error{ErrorKind::BadUrl, std::nullopt,
                     "failed to parse URL: " + std::string(url_error_name(parsed.error())),
                     std::string(url_error_description(parsed.error())), 0, std::nullopt});
  // Failure texts show the URL with any password hidden.
  const std::string shown = parsed->serialize_redacted();
  Url current = std::move(*parsed);
  if (!is_web_scheme(current))
    return err(failure(ErrorKind::UnknownScheme, shown, current.serialize_redacted(), std::nullopt));
  int redirects = 0;
  for (;;) {
    // Checked before any connection, so an unusable https host name fails without DNS.
    if (current.scheme == "https" && current.host_kind == HostKind::Domain &&
        !is_tls_server_name(current.host))
      return err(failure(ErrorKind::DnsFailed, shown, "parsing '" + current.host + "'",
                         std::string("invalid dns name")));
    auto socket = open_connection(current, shown, settings.connect_timeout);
    if (!socket) return err(std::move(socket.error()));
    // Connecting is bounded only by connect_timeout, so the overall deadline may already have
    // passed here.
    if (Clock::now() >= deadline)
      return err(failure(ErrorKind::NetworkError, shown, std::nullopt, std::string(TIMED_OUT_READING)));
    auto connection = std::make_unique<Connection>(std::move(*socket), deadline);
    if (current.scheme == "https") {
      if (auto started = connection->start_tls(settings.trust_anchors, current); !started) {
        // A failure at the Create stage is reported as NetworkError; any other stage as
        // ConnectionFailed.
        if (started.error().stage == TlsFailure::Stage::Create)
          return err(failure(ErrorKind::NetworkError, shown, "tls connection creation failed",
                             started.error().text));
        return err(
            failure(ErrorKind::ConnectionFailed, shown, "tls connection init failed", started.error().text));
      }
    }
    std::string request = request_text(current);
    auto sent = connection->write_all(
        std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    if (!sent)
      return err(failure(ErrorKind::NetworkError, shown, std::nullopt, std::move(sent.error().text)));

    // The reader borrows the connection by reference; both move into the Response together.
    auto reader = std::make_unique<BufferedReader>(*connection);
    auto head = read_reply_head(*reader);
    if (!head) {
      HeadError& e = head.error();
      switch (e.kind) {
        case HeadError::Kind::BadStatus:
          return err(failure(ErrorKind::BadStatus, shown, std::move(e.text), std::nullopt));
        case HeadError::Kind::BadHeader:
          return err(failure(ErrorKind::BadHeader, shown, std::move(e.text), std::nullopt));
        case HeadError::Kind::Network:
          return err(failure(ErrorKind::NetworkError, shown, std::nullopt, std::move(e.text)));
      }
    }
    std::uint16_t status = head->status;
    // Any status from 300 to 398 counts, with or without a Location: with max_redirects 5, such a
    // reply at redirects == 4 fails, so four are followed; with 1, the first one fails.
    if (status >= 300 && status <= 398 && redirects >= settings.max_redirects - 1)
      return err(failure(ErrorKind::TooManyRedirects, shown,
                         "reached max redirects (" + std::to_string(settings.max_redirects) + ")",
                         std::nullopt));
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // A redirect status without a Location, or a non-redirect 3xx, falls through and is returned
    // as the Response.
    if (redirect && head->location) {
      auto next = follow_location(current, *head->location, shown);
      if (!next) return err(std::move(next.error()));
      current = std::move(*next);
      ++redirects;
      continue;  // this connection is dropped unread
    }
    if (status >= 400) {
      // The URL that got the reply is reported; its body is left unread.
      Error e{ErrorKind::Status, current.serialize_redacted(), std::nullopt, std::nullopt, status,
              std::nullopt};
      if (redirects > 0) e.redirected_from = shown;
      return err(std::move(e));
    }
    // Only get can construct a Response, through the friend declaration.
    Response response;
    response.status_ = status;
    response.url_ = std::move(current);
    response.body_ = std::make_unique<Response::Body>();
    response.body_->connection = std::move(connection);
    response.body_->reader = std::move(reader);
    response.body_->head = std::move(*head);
    return response;
  }
}

}  // namespace lumisk::http
