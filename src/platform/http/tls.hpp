// TLS 1.2 and 1.3 over a connected socket (OpenSSL), with the peer's chain
// verified against the trust anchors given and its name or address checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/http/reply_head.hpp"
#include "platform/http/socket.hpp"
#include "platform/http/url.hpp"
#include "platform/result.hpp"

namespace lumisk::http {

struct TlsFailure {
  enum class Stage { Create, Handshake };
  Stage stage = Stage::Handshake;
  std::string text;  // the TLS layer's description, or the system's error text
};

// One TLS session over a socket that the caller keeps open for the session's life.
class TlsSession {
 public:
  TlsSession(TlsSession&&) noexcept;
  TlsSession& operator=(TlsSession&&) noexcept;
  ~TlsSession();

  // Makes the session and runs the handshake on the blocking socket `fd`;
  // before every read and write of the session the time left until
  // `deadline` is set on the socket. On failure, the stage and the description.
  // `trust_anchors` is a PEM bundle; `host` is the URL's serialised host.
  static Result<TlsSession, TlsFailure> connect(int fd, Clock::time_point deadline,
                                                std::span<const std::uint8_t> trust_anchors,
                                                std::string_view host, HostKind host_kind);

  // Up to out.size() bytes, 0 at the end; a time limit running out is the
  // system's time-out error.
  Result<std::size_t, ReadError> read_some(std::span<std::uint8_t> out);
  // All of `bytes`, or the failure text.
  Result<void, ReadError> write_all(std::span<const std::uint8_t> bytes);

  // The negotiated protocol, such as "TLSv1.3" (for tests).
  std::string protocol() const;

  struct Handles;  // the OpenSSL objects; opaque outside tls.cpp

 private:
  explicit TlsSession(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace lumisk::http
