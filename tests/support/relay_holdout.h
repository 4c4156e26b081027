#pragma once

#include <gnutls/gnutls.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "base/asio_address.h"
#include "p2p/relay/frame.h"
#include "p2p/relay/gnutls_handles.h"
#include "p2p/relay/tls_credentials.h"
#include "p2p/secret_key.h"

namespace velmorak::test {

// The first bytes of a ClientHello that claims the largest length that its header can hold, in
// plaintext records of the largest size: a relay that waits for the rest holds what it has read.
inline Bytes huge_client_hello(std::size_t records) {
  constexpr std::size_t kRecord = 16384;
  Bytes hello;
  for (std::size_t n = 0; n < records; ++n) {
    append(hello, Bytes{22, 3, 3, kRecord >> 8, kRecord & 0xff});
    Bytes body(kRecord, 0x55);
    if (n == 0) body[0] = 1, body[1] = body[2] = body[3] = 0xff;
    append(hello, body);
  }
  return hello;
}

// A client of the relay that speaks TLS through GnuTLS by itself and WebSocket by hand, over a
// blocking socket, so that it can stop anywhere: within a message, or within a TLS record.
class Holdout {
 public:
  static constexpr std::size_t kLargestRecord = 16384;

  // `padding` adds an extension of that many bytes to its ClientHello, which servers ignore, as
  // the room that large key shares take.
  explicit Holdout(boost::asio::ip::tcp::socket socket, std::size_t padding = 0)
      : socket_(std::move(socket)),
        credentials_(p2p::relay::TlsCredentials::for_client().value()),
        padding_(padding) {
    gnutls_session_t raw = nullptr;
    gnutls_init(&raw, GNUTLS_CLIENT);
    session_.reset(raw);
    if (padding_ > 0) {
      constexpr int kUnassigned = 0xfa7e;
      gnutls_session_ext_register(raw, "padding", kUnassigned, GNUTLS_EXT_TLS, ignore, pad, nullptr,
                                  nullptr, nullptr, GNUTLS_EXT_FLAG_CLIENT_HELLO);
      gnutls_session_set_ptr(raw, this);
    }
    gnutls_priority_set_direct(raw, "NORMAL:-VERS-ALL:+VERS-TLS1.3", nullptr);
    gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials_.get());
    gnutls_transport_set_int(raw, socket_.native_handle());
    gnutls_handshake_set_timeout(raw, 10'000);
    gnutls_record_set_timeout(raw, 10'000);
  }

  // False when the relay turns it away or fails it.
  bool log_in(const p2p::SecretKey& key) {
    int status = 0;
    do {
      status = gnutls_handshake(session());
    } while (status < 0 && gnutls_error_is_fatal(status) == 0);
    if (status < 0) return false;
    const std::string upgrade =
        "GET / HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!send({reinterpret_cast<const std::uint8_t*>(upgrade.data()), upgrade.size()})) {
      return false;
    }
    std::string answer;
    while (!answer.ends_with("\r\n\r\n")) {
      char c = 0;
      if (gnutls_record_recv(session(), &c, 1) != 1) return false;
      answer += c;
    }
    const auto challenge = read_frame<p2p::relay::Challenge>();
    if (!challenge) return false;
    p2p::relay::SessionBinding binding{};
    constexpr std::string_view kLabel = "EXPORTER-Channel-Binding";
    gnutls_prf_rfc5705(session(), kLabel.size(), kLabel.data(), 0, nullptr, binding.size(),
                       reinterpret_cast<char*>(binding.data()));
    id_ = key.id();
    if (!send_message(encode(p2p::relay::Login::sign(key, *challenge, binding)))) return false;
    return read_frame<p2p::relay::Welcome>().has_value();
  }

  const proto::EndpointId& id() const { return id_; }
  boost::asio::ip::tcp::socket& socket() { return socket_; }

  // A binary message in one frame, masked with zeros, which leaves it as it is.
  static Bytes frame_header(std::size_t length) {
    Bytes header{0x82};
    if (length < 126) {
      header.push_back(static_cast<std::uint8_t>(0x80 | length));
    } else {
      append(header, Bytes{0x80 | 126, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xff)});
    }
    append(header, Bytes{0, 0, 0, 0});
    return header;
  }

  bool send_message(ByteView message) {
    Bytes framed = frame_header(message.size());
    append(framed, message);
    return send(framed);
  }

  // Begins a message of `length` bytes with its first `sent` bytes.
  bool start_message(std::size_t length, std::size_t sent) {
    Bytes framed = frame_header(length);
    append(framed, Bytes(sent, 0));
    return send(framed);
  }

  // Sends a record of the largest size that the relay lets it send, all but its last `kept`
  // bytes, after which this client can send nothing more.
  bool send_record_but(std::size_t kept) {
    Bytes sealed;
    gnutls_transport_set_ptr(session(), &sealed);
    gnutls_transport_set_push_function(
        session(), [](void* out, const void* data, std::size_t size) {
          append(*static_cast<Bytes*>(out), {static_cast<const std::uint8_t*>(data), size});
          return static_cast<ssize_t>(size);
        });
    const std::size_t size = gnutls_record_get_max_size(session());
    const Bytes plain(size, 0);
    const ssize_t status = gnutls_record_send(session(), plain.data(), plain.size());
    if (status < 0 || sealed.size() <= kept) return false;
    boost::system::error_code error;
    boost::asio::write(socket_, boost::asio::buffer(sealed.data(), sealed.size() - kept), error);
    return !error;
  }

  // Whether the relay has closed the connection, as far as the system has noticed.
  bool is_closed() {
    std::array<std::uint8_t, 1> byte{};
    boost::system::error_code error;
    socket_.non_blocking(true);
    socket_.read_some(boost::asio::buffer(byte), error);
    socket_.non_blocking(false);
    return error && error != boost::asio::error::would_block;
  }

 private:
  gnutls_session_t session() const { return session_.get(); }

  static int ignore(gnutls_session_t, const unsigned char*, std::size_t) { return 0; }
  static int pad(gnutls_session_t session, gnutls_buffer_t extension) {
    const auto& self = *static_cast<const Holdout*>(gnutls_session_get_ptr(session));
    const Bytes padding(self.padding_, 0);
    const int status = gnutls_buffer_append_data(extension, padding.data(), padding.size());
    return status < 0 ? status : static_cast<int>(padding.size());
  }

  bool send(ByteView bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = gnutls_record_send(session(), bytes.data(), bytes.size());
      if (sent <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
  }

  bool receive(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t read = gnutls_record_recv(session(), data, size);
      if (read <= 0) return false;
      data += read;
      size -= static_cast<std::size_t>(read);
    }
    return true;
  }

  // The relay's small frames come unmasked and with a one-byte length.
  template <class T>
  std::optional<T> read_frame() {
    std::array<std::uint8_t, 2> header{};
    if (!receive(header.data(), header.size()) || (header[1] & 0x80) != 0 || header[1] >= 126) {
      return std::nullopt;
    }
    Bytes message(header[1]);
    if (!receive(message.data(), message.size())) return std::nullopt;
    const auto frames = p2p::relay::parse_frames(message);
    if (!frames || frames->size() != 1 || !std::holds_alternative<T>(frames->front())) {
      return std::nullopt;
    }
    return std::get<T>(frames->front());
  }

  boost::asio::ip::tcp::socket socket_;
  p2p::relay::TlsCredentials credentials_;
  std::size_t padding_;
  p2p::relay::GnutlsHandle<gnutls_session_t, gnutls_deinit> session_;
  proto::EndpointId id_{};
};

}  // namespace velmorak::test
