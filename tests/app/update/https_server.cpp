/*
 * Serves HTTPS on a loopback port from one background thread, with GnuTLS for the encryption and
 * Asio for the sockets. The thread accepts a connection, reads one request up to its blank line,
 * lets the handler write the raw answer and closes. Credentials are ready before the thread starts
 * and are freed after it has been joined, so it can use them without a lock.
 */
#include "app/update/https_server.h"

#include <fmt/format.h>
#include <gnutls/gnutls.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <thread>

namespace velmorak::app {

using boost::asio::ip::tcp;

struct HttpsServer::State {
  void serve(tcp::socket socket) const {
    gnutls_session_t tls = nullptr;
    // GNUTLS_NO_SIGNAL keeps a write to a closed connection from raising SIGPIPE, which would end
    // the whole test process.
    gnutls_init(&tls, GNUTLS_SERVER | GNUTLS_NO_SIGNAL);
    gnutls_set_default_priority(tls);
    gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, credentials);
    gnutls_transport_set_int(tls, static_cast<int>(socket.native_handle()));

    std::string request;
    char byte = 0;
    // A client that rejects the certificate fails here; the handler is then skipped and the
    // session just released.
    bool open = gnutls_handshake(tls) == 0;
    while (open && !request.ends_with("\r\n\r\n")) {
      open = gnutls_record_recv(tls, &byte, 1) == 1;
      request += byte;
    }
    if (open) {
      // In "GET /size/3 HTTP/1.1" the first space is at 3, so path is 4; the next space is at 11,
      // which leaves the 7 characters "/size/3".
      const std::size_t path = request.find(' ') + 1;
      handler(request.substr(path, request.find(' ', path) - path), [&](std::string_view bytes) {
        // While corked, GnuTLS gathers the bytes whatever their number; a plain send takes one
        // record at most. Uncorking sends them all and turns negative once the client has gone.
        gnutls_record_cork(tls);
        gnutls_record_send(tls, bytes.data(), bytes.size());
        return gnutls_record_uncork(tls, GNUTLS_RECORD_WAIT) >= 0;
      });
      // Tells the client that the answer is complete, without waiting for its own goodbye.
      gnutls_bye(tls, GNUTLS_SHUT_WR);
    }
    gnutls_deinit(tls);
  }

  Handler handler;
  gnutls_certificate_credentials_t credentials = nullptr;
  boost::asio::io_context io;
  // Port 0 lets the system choose a free one. The next member reads it back, so it has to be
  // declared after this one.
  tcp::acceptor acceptor{io, {boost::asio::ip::address_v4::loopback(), 0}};
  const tcp::endpoint address = acceptor.local_endpoint();
  std::atomic<bool> stopping = false;
  std::thread thread;
};

HttpsServer::HttpsServer(const test::TestCertificate& certificate, Handler handler)
    : state_(new State{.handler = std::move(handler)}) {
  // Only a view of the certificate's text, which has to stay alive until the credentials have been
  // loaded.
  const auto datum = [](const std::string& pem) {
    return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                          static_cast<unsigned>(pem.size())};
  };
  const auto chain = datum(certificate.chain_pem);
  const auto key = datum(certificate.key_pem);
  gnutls_certificate_allocate_credentials(&state_->credentials);
  gnutls_certificate_set_x509_key_mem(state_->credentials, &chain, &key, GNUTLS_X509_FMT_PEM);

  // Started last, as it uses the credentials at once. It refers to the State on the heap, not to
  // this object.
  state_->thread = std::thread([&state = *state_] {
    while (!state.stopping) state.serve(state.acceptor.accept());
  });
}

HttpsServer::~HttpsServer() {
  // Set before the connection below; otherwise the thread could wake, see no stop and block in
  // accept() again.
  state_->stopping = true;
  // A connection that closes at once wakes the thread.
  tcp::socket(state_->io).connect(state_->address);
  state_->thread.join();
  gnutls_certificate_free_credentials(state_->credentials);
}

std::string HttpsServer::url(std::string_view path) const {
  return fmt::format("https://localhost:{}{}", state_->address.port(), path);
}

std::string HttpsServer::answer(int status, std::string_view body, std::string_view headers) {
  return fmt::format("HTTP/1.1 {} Test\r\nConnection: close\r\nContent-Length: {}\r\n{}\r\n{}",
                     status, body.size(), headers, body);
}

}  // namespace velmorak::app
