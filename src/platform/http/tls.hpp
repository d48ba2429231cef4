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

struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace lumisk::http {

// A set of trust anchors ready for TLS: the certificates in one X509 store,
// held by a client context set up once (TLS 1.2 to 1.3, peer verification).
// Copies share the same OpenSSL objects, which OpenSSL counts and keeps
// thread-safe, so that many checks, one after another or at once, pay for
// reading the certificates only once.
class TrustAnchors {
 public:
  // No anchors: every handshake fails at its creation.
  TrustAnchors() = default;
  TrustAnchors(const TrustAnchors& other);
  TrustAnchors& operator=(const TrustAnchors& other);
  TrustAnchors(TrustAnchors&& other) noexcept;
  TrustAnchors& operator=(TrustAnchors&& other) noexcept;
  ~TrustAnchors();

  // Every certificate of a PEM bundle; without one, no anchors and the reason.
  static TrustAnchors from_pem(std::span<const std::uint8_t> pem);
  // The program's built-in roots, read on first use (from any thread, once
  // per process) and shared from then on.
  static const TrustAnchors& built_in();

  // How many certificates the store holds.
  std::size_t size() const;
  // Whether the store holds the certificate with this DER encoding.
  bool holds(std::span<const std::uint8_t> der) const;

  // The client context that sessions are made from; null without anchors.
  ssl_ctx_st* context() const { return context_; }
  // Why there are no anchors (empty when there are).
  const std::string& failure() const { return failure_; }

 private:
  ssl_ctx_st* context_ = nullptr;  // OpenSSL counts one reference per copy
  std::string failure_;
};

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
  // `host` is the URL's serialised host.
  static Result<TlsSession, TlsFailure> connect(int fd, Clock::time_point deadline,
                                                const TrustAnchors& trust_anchors, std::string_view host,
                                                HostKind host_kind);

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
