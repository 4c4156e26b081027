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

struct WebSocket::State {
  // Beast's timers take the executor of the stream from the start.
  explicit State(TlsStream secured) : stream(std::move(secured)) {
    stream.binary(true);
    stream.auto_fragment(false);
    stream.read_message_max(kLargestMessage);
  }

  // A client masks its messages in a buffer of this size, and writes once for each time it is
  // full. A server sends them as they are: it keeps the smallest, of which a relay has one for
  // each of its clients.
  void mask_whole_messages(bool masking) {
    constexpr std::size_t kSmallest = 8;
    stream.write_buffer_bytes(masking ? kLargestMessage : kSmallest);
  }

  TlsStream& tls() { return stream.next_layer(); }

  // Without compression, which would gain nothing on encrypted packets.
  beast::websocket::stream<TlsStream, false> stream;
  SessionBinding binding{};
  beast::flat_buffer incoming;
  Bytes outgoing;
};

WebSocket::WebSocket(TlsStream secured, SessionBinding binding)
    : state_(std::make_shared<State>(std::move(secured))) {
  state_->binding = binding;
}

WebSocket::~WebSocket() {
  if (state_) state_->tls().close();
}

Task<Result<WebSocket>> WebSocket::connect(TcpSocket socket, Url url, std::string authority_pem) {
  const auto credentials = TlsCredentials::for_client();
  if (!credentials) co_return std::unexpected(credentials.error());
  const std::string host(url.bare_host());
  auto secured =
      co_await TlsStream::handshake(TlsStream::Role::Client, std::move(socket), *credentials, host);
  if (!secured) co_return std::unexpected(secured.error());
  const auto binding = secured->binding();
  if (!binding) co_return std::unexpected(binding.error());
  WebSocket self(*std::move(secured), *binding);
  self.state_->mask_whole_messages(true);
  State& state = *self.state_;
  const CertificateChain chain = peer_chain(state.tls().session());
  const Result<> trusted = co_await verify_server(chain, host, authority_pem);
  if (!trusted) co_return fail("the certificate is refused: {}", trusted.error());

  const Completion upgrade(self.state_);
  state.stream.async_handshake(url.authority(), url.target, upgrade.handler());
  const Result<> upgraded = co_await upgrade.wait();
  if (!upgraded) co_return fail("WebSocket handshake: {}", upgraded.error());
  co_return std::move(self);
}

Task<Result<WebSocket>> WebSocket::accept(TlsStream secured) {
  const auto binding = secured.binding();
  if (!binding) co_return std::unexpected(binding.error());
  WebSocket self(std::move(secured), *binding);
  self.state_->mask_whole_messages(false);
  // Beast names itself and its version in a Server field that is missing, also to a stranger's
  // plain GET, so the field is there with nothing in it.
  self.state_->stream.set_option(
      beast::websocket::stream_base::decorator([](beast::websocket::response_type& response) {
        response.set(beast::http::field::server, "");
      }));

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

void WebSocket::charge_reads(std::size_t bytes) { state_->tls().charge_reads(bytes); }

const SessionBinding& WebSocket::binding() const { return state_->binding; }

}  // namespace velmorak::p2p::relay
