#include "p2p/relay/web_socket.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "p2p/relay/certificate_trust.h"
#include "p2p/relay/completion.h"
#include "p2p/relay/tls_stream.h"

namespace velmorak::p2p::relay {

namespace beast = boost::beast;

// Beast finds these two by their arguments when it ends a connection.
void beast_close_socket(TlsStream& stream) { stream.close(); }

template <class Handler>
void async_teardown(beast::role_type, TlsStream& stream, Handler&& handler) {
  stream.close();
  boost::asio::post(stream.get_executor(),
                    beast::bind_front_handler(std::forward<Handler>(handler), beast::error_code()));
}

struct WebSocket::State : std::enable_shared_from_this<State> {
  State(TcpSocket socket, TlsCredentials credentials)
      : stream(std::move(socket), std::move(credentials)) {
    stream.binary(true);
    stream.auto_fragment(false);
    stream.read_message_max(kLargestMessage);
    // A client masks its messages in this buffer, and writes once for each time it is full.
    stream.write_buffer_bytes(kLargestMessage);
  }

  TlsStream& tls() { return stream.next_layer(); }

  Task<Result<>> start_tls(TlsStream::Role role, std::string_view host) {
    const Completion shaken(shared_from_this());
    tls().async_handshake(role, host, shaken.handler());
    const Result<> result = co_await shaken.wait();
    if (!result) co_return fail("TLS handshake: {}", result.error());
    const auto exported = tls().binding();
    if (!exported) co_return std::unexpected(exported.error());
    binding = *exported;
    co_return result;
  }

  // Without compression, which would gain nothing on encrypted packets.
  beast::websocket::stream<TlsStream, false> stream;
  SessionBinding binding{};
  beast::flat_buffer incoming;
  Bytes outgoing;
};

WebSocket::WebSocket(TcpSocket socket, TlsCredentials credentials)
    : state_(std::make_shared<State>(std::move(socket), std::move(credentials))) {}

WebSocket::~WebSocket() {
  if (state_) state_->tls().close();
}

Task<Result<WebSocket>> WebSocket::connect(TcpSocket socket, Url url, std::string authority_pem) {
  const auto credentials = TlsCredentials::for_client();
  if (!credentials) co_return std::unexpected(credentials.error());
  WebSocket self(std::move(socket), *credentials);
  State& state = *self.state_;
  const std::string host(url.bare_host());

  const Result<> secured = co_await state.start_tls(TlsStream::Role::Client, host);
  if (!secured) co_return std::unexpected(secured.error());
  const CertificateChain chain = peer_chain(state.tls().session());
  const Result<> trusted = co_await verify_server(chain, host, authority_pem);
  if (!trusted) co_return fail("the certificate is refused: {}", trusted.error());

  const Completion upgrade(self.state_);
  state.stream.async_handshake(url.authority(), url.target, upgrade.handler());
  const Result<> upgraded = co_await upgrade.wait();
  if (!upgraded) co_return fail("WebSocket handshake: {}", upgraded.error());
  co_return std::move(self);
}

Task<Result<WebSocket>> WebSocket::accept(TcpSocket socket, TlsCredentials credentials) {
  WebSocket self(std::move(socket), std::move(credentials));
  const Result<> secured = co_await self.state_->start_tls(TlsStream::Role::Server, "");
  if (!secured) co_return std::unexpected(secured.error());

  const Completion upgrade(self.state_);
  self.state_->stream.async_accept(upgrade.handler());
  const Result<> upgraded = co_await upgrade.wait();
  if (!upgraded) co_return fail("WebSocket handshake: {}", upgraded.error());
  co_return std::move(self);
}

Task<Result<std::vector<Frame>>> WebSocket::read() {
  const auto message = co_await read_message();
  if (!message) co_return std::unexpected(message.error());
  co_return parse_frames(*message);
}

Task<Result<ByteView>> WebSocket::read_message() {
  // Only a busy connection needs a whole message's room, and only while it reads one.
  beast::flat_buffer& incoming = state_->incoming;
  incoming.clear();
  incoming.shrink_to_fit();
  const Completion arrival(state_);
  state_->stream.async_read(incoming, arrival.handler());
  const Result<> arrived = co_await arrival.wait();
  if (!arrived) co_return std::unexpected(arrived.error());
  if (!state_->stream.got_binary()) co_return fail("unexpected text message");
  co_return ByteView(static_cast<const std::uint8_t*>(incoming.data().data()), incoming.size());
}

Task<Result<>> WebSocket::write(Bytes message) {
  state_->outgoing = std::move(message);
  const Completion written(state_);
  state_->stream.async_write(boost::asio::buffer(state_->outgoing), written.handler());
  const Result<> result = co_await written.wait();
  state_->outgoing = Bytes();
  co_return result;
}

const SessionBinding& WebSocket::binding() const { return state_->binding; }

}  // namespace velmorak::p2p::relay
