/*
 * Wraps OpenSSL for the HTTP client: TrustAnchors builds one TLS client context whose store holds
 * only the given PEM roots, and TlsSession runs one connection made from that context. connect
 * copies the anchors into a heap-held Handles and attaches the caller's socket through a socket
 * BIO. The BIO's callback sets the socket's time limit from the deadline before each read and
 * write, and then the handshake runs. read_some and write_all turn OpenSSL failures into a text
 * through io_failure, which prefers the system's error text for socket faults and time-outs.
 */
#include "platform/http/tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <utility>

#include "platform/embedded.hpp"
#include "platform/os_error.hpp"

namespace lumisk::http {

namespace {

struct CtxFree {
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct SslFree {
  void operator()(SSL* p) const { SSL_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};

// The reason of the oldest queued OpenSSL error, or `fallback`; the queue is emptied.
std::string openssl_reason(std::string_view fallback) {
  // ERR_get_error takes the oldest entry off the queue; ERR_clear_error then drops the rest so
  // that a later call doesn't report it.
  unsigned long code = ERR_get_error();
  std::string text;
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    // When no text is registered for the code, its numeric reason part is given instead.
    text = reason != nullptr ? reason : "error code " + std::to_string(ERR_GET_REASON(code));
  }
  ERR_clear_error();
  return text.empty() ? std::string(fallback) : text;
}

// Adds every certificate of a PEM bundle to `store`; gives how many.
int add_certificates(X509_STORE* store, std::span<const std::uint8_t> pem) {
  // The PEM bytes are read in place through a read-only memory BIO; if it can't be made, nothing
  // is added and the caller sees zero.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return 0;
  int added = 0;
  for (;;) {
    // A failed read ends the loop, whether at the bundle's end or at an entry that doesn't parse.
    std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    if (X509_STORE_add_cert(store, cert.get()) == 1) ++added;
  }
  ERR_clear_error();  // the end of the bundle reads as a "no start line" error
  return added;
}

// Why an SSL call failed, for a failure text: the system's error text when the
// socket failed (a time limit running out included), else the TLS layer's reason.
ReadError io_failure(SSL* ssl, int rc) {
  // Taken before the OpenSSL calls below, so that they can't overwrite it.
  int saved_errno = last_socket_error();
  // The flag in each result is set only for the time-out cases: a WANT answer, or a socket error
  // that is_timed_out_error accepts.
  switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      // A blocking socket only asks to be retried when its time limit ran out.
      ERR_clear_error();
      return {os_error_text(timed_out_error_code()), true};
    // A queued TLS reason wins over the saved socket error; with neither, the connection ended
    // without an error and is reported as an unexpected end.
    case SSL_ERROR_SYSCALL: {
      std::string reason = openssl_reason("");
      if (!reason.empty()) return {reason, false};
      if (is_timed_out_error(saved_errno)) return {os_error_text(timed_out_error_code()), true};
      if (saved_errno != 0) return {os_error_text(saved_errno), false};
      return {"unexpected eof while reading", false};
    }
    case SSL_ERROR_ZERO_RETURN: return {"connection closed", false};
    default: return {openssl_reason("TLS failure"), false};
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Trust anchors

TrustAnchors::TrustAnchors(const TrustAnchors& other) : context_(other.context_), failure_(other.failure_) {
  // The reference taken here is dropped by SSL_CTX_free in the destructor, so the shared context
  // lives until its last copy goes.
  if (context_ != nullptr) SSL_CTX_up_ref(context_);
}

TrustAnchors& TrustAnchors::operator=(const TrustAnchors& other) {
  // The temporary takes a new reference, and the move assignment frees the old context.
  if (this != &other) *this = TrustAnchors(other);
  return *this;
}

TrustAnchors::TrustAnchors(TrustAnchors&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), failure_(std::move(other.failure_)) {}

TrustAnchors& TrustAnchors::operator=(TrustAnchors&& other) noexcept {
  if (this != &other) {
    SSL_CTX_free(context_);
    context_ = std::exchange(other.context_, nullptr);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

TrustAnchors::~TrustAnchors() {
  SSL_CTX_free(context_);
}

TrustAnchors TrustAnchors::from_pem(std::span<const std::uint8_t> pem) {
  // Without this, stale errors from earlier calls on this thread would be reported as this call's
  // reason.
  ERR_clear_error();
  TrustAnchors anchors;
  std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) {
    anchors.failure_ = openssl_reason("could not create the TLS context");
    return anchors;
  }
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION);
  // Many servers end a reply by closing without close_notify; the body framing
  // (length or chunks) still tells a cut-off reply apart.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  // With no callback, a chain that fails verification aborts the handshake, and connect then reads
  // the reason from SSL_get_verify_result.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // Only the anchors given: the system's store is never read.
  if (add_certificates(SSL_CTX_get_cert_store(ctx.get()), pem) == 0) {
    anchors.failure_ = "no trust anchors could be read";
    return anchors;
  }
  // Only a context with at least one anchor is kept; on any failure context_ stays null and
  // failure_ holds the reason that connect reports.
  anchors.context_ = ctx.release();
  return anchors;
}

const TrustAnchors& TrustAnchors::built_in() {
  // Never destroyed: a check thread may still be verifying a peer while the
  // process runs its exit handlers.
  static const TrustAnchors* const anchors = new TrustAnchors(from_pem(embedded::root_certificates));
  return *anchors;
}

std::size_t TrustAnchors::size() const {
  if (context_ == nullptr) return 0;
  std::size_t count = 0;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context_));
  // The store can hold other object kinds, such as CRLs; only certificates are counted.
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509) ++count;
  return count;
}

bool TrustAnchors::holds(std::span<const std::uint8_t> der) const {
  if (context_ == nullptr) return false;
  const unsigned char* p = der.data();
  // d2i_X509 advances p; bytes that don't decode as a certificate give false.
  std::unique_ptr<X509, X509Free> wanted(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!wanted) return false;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context_));
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
    if (cert != nullptr && X509_cmp(cert, wanted.get()) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Sessions

struct TlsSession::Handles {
  TrustAnchors anchors;  // keeps the context alive for the session's life
  std::unique_ptr<SSL, SslFree> ssl;
  int fd = -1;
  // Absolute, so the whole session, handshake included, shares one deadline.
  Clock::time_point deadline;
};

namespace {

// Runs before every read and write of the socket BIO, the handshake's included.
long set_limit_before_io(BIO* bio, int oper, const char*, std::size_t, int, long, int ret, std::size_t*) {
  if (oper == BIO_CB_READ || oper == BIO_CB_WRITE) {
    // The argument is the Handles set in connect; it is heap-held, so moving the TlsSession
    // doesn't move it.
    auto* handles = reinterpret_cast<const TlsSession::Handles*>(BIO_get_callback_arg(bio));
    if (handles != nullptr) set_socket_time_limit(handles->fd, handles->deadline);
  }
  return ret;
}

}  // namespace

TlsSession::TlsSession(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
TlsSession::TlsSession(TlsSession&&) noexcept = default;
TlsSession& TlsSession::operator=(TlsSession&&) noexcept = default;
TlsSession::~TlsSession() = default;

Result<TlsSession, TlsFailure> TlsSession::connect(int fd, Clock::time_point deadline,
                                                   const TrustAnchors& trust_anchors, std::string_view host,
                                                   HostKind host_kind) {
  ERR_clear_error();
  // Each creation failure carries the reason queued by the failed call, or `what` when there is
  // none.
  auto create_failure = [](std::string_view what) {
    return err(TlsFailure{TlsFailure::Stage::Create, openssl_reason(what)});
  };
  auto handles = std::make_unique<Handles>();
  handles->fd = fd;
  handles->deadline = deadline;
  // A default-built TrustAnchors has an empty failure text, hence the fallback.
  if (trust_anchors.context() == nullptr) {
    std::string why =
        trust_anchors.failure().empty() ? "no trust anchors could be read" : trust_anchors.failure();
    return err(TlsFailure{TlsFailure::Stage::Create, std::move(why)});
  }
  // The copy takes its own context reference, so the session outlives the caller's anchors.
  handles->anchors = trust_anchors;

  handles->ssl.reset(SSL_new(trust_anchors.context()));
  if (!handles->ssl) return create_failure("could not create the TLS session");
  SSL* ssl = handles->ssl.get();
  std::string name(host);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (host_kind == HostKind::Domain) {
    // SNI is for names only, never for addresses.
    if (SSL_set_tlsext_host_name(ssl, name.c_str()) != 1 ||
        X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) != 1)
      return create_failure("could not set the server name");
    // A wildcard must be a whole label: "*.example.org" can match, "w*.example.org" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  } else {
    // The URL form "[::1]" has its brackets dropped, because the address parser takes the bare
    // address.
    if (host_kind == HostKind::Ipv6 && name.size() >= 2 && name.front() == '[')
      name = name.substr(1, name.size() - 2);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1)
      return create_failure("could not set the server address");
  }
  // BIO_NOCLOSE leaves the socket open when the BIO is freed, since the caller owns it.
  BIO* bio = BIO_new_socket(fd, BIO_NOCLOSE);
  if (bio == nullptr) return create_failure("could not attach the socket");
  BIO_set_callback_ex(bio, set_limit_before_io);
  BIO_set_callback_arg(bio, reinterpret_cast<char*>(handles.get()));
  SSL_set_bio(ssl, bio, bio);  // the session owns the BIO from here

  // A socket error read after a failure must belong to this call.
  clear_socket_error();
  int rc = SSL_connect(ssl);
  if (rc != 1) {
    // A rejected chain or name is reported with OpenSSL's text for the verify code rather than as
    // a generic failure.
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return err(TlsFailure{TlsFailure::Stage::Handshake, std::string("certificate verify failed: ") +
                                                              X509_verify_cert_error_string(verify)});
    }
    return err(TlsFailure{TlsFailure::Stage::Handshake, io_failure(ssl, rc).text});
  }
  return TlsSession(std::move(handles));
}

Result<std::size_t, ReadError> TlsSession::read_some(std::span<std::uint8_t> out) {
  SSL* ssl = handles_->ssl.get();
  std::size_t got = 0;
  clear_socket_error();
  int rc = SSL_read_ex(ssl, out.data(), out.size(), &got);
  if (rc == 1) return got;
  int code = SSL_get_error(ssl, rc);
  // A close_notify, or an end that SSL_OP_IGNORE_UNEXPECTED_EOF turns into one, gives 0.
  if (code == SSL_ERROR_ZERO_RETURN) return std::size_t{0};
  // A syscall failure with no queued TLS error and no socket error is also taken as the end of the
  // stream.
  if (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && last_socket_error() == 0) return std::size_t{0};
  return err(io_failure(ssl, rc));
}

Result<void, ReadError> TlsSession::write_all(std::span<const std::uint8_t> bytes) {
  SSL* ssl = handles_->ssl.get();
  while (!bytes.empty()) {
    std::size_t written = 0;
    clear_socket_error();
    int rc = SSL_write_ex(ssl, bytes.data(), bytes.size(), &written);
    if (rc != 1) return err(io_failure(ssl, rc));
    // Advances past what SSL_write_ex reported until nothing is left; an empty span writes
    // nothing.
    bytes = bytes.subspan(written);
  }
  return {};
}

std::string TlsSession::protocol() const {
  return SSL_get_version(handles_->ssl.get());
}

}  // namespace lumisk::http
