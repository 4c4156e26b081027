#include "relay/client_session.h"

#include "base/race.h"
#include "os/random.h"
#include "p2p/relay/web_socket.h"

namespace velmorak::relay {
namespace {

using namespace p2p::relay;

struct Admitted {
  WebSocket socket;
  proto::EndpointId id;
};

Task<Result<Admitted>> admit(TlsStream secured) {
  auto socket = co_await WebSocket::accept(std::move(secured));
  if (!socket) co_return std::unexpected(socket.error());

  const Challenge challenge{.nonce = os::random_bytes<sizeof(Challenge::nonce)>()};
  const Result<> sent = co_await socket->write(encode(challenge));
  if (!sent) co_return std::unexpected(sent.error());
  const auto login = co_await socket->expect<Login>();
  if (!login) co_return std::unexpected(login.error());
  if (!login->answers(challenge, socket->binding())) co_return fail("wrong signature");
  co_return Admitted{*std::move(socket), login->id};
}

// What a message and each of its frames cost the forwarding beyond their bytes, as many bytes: a
// client that sends many tiny ones must not take more of the reads' turns than one that sends
// large ones.
constexpr std::size_t kMessageCost = 512;
constexpr std::size_t kFrameCost = 512;

Task<Error> read(WebSocket& socket, Switchboard::Line& line, bool& heard) {
  for (;;) {
    const auto message = co_await socket.read_message();
    if (!message) co_return message.error();
    heard = true;
    socket.charge_reads(kMessageCost);
    FrameReader frames(*message);
    do {
      const auto frame = frames.next();
      if (!frame) co_return frame.error();
      if (const Result<> handled = line.handle(*frame); !handled) co_return handled.error();
      if (std::holds_alternative<Ping>(*frame)) frames.skip_pings();
      socket.charge_reads(kFrameCost);
    } while (!frames.at_end());
  }
}

// The line exists before the welcome leaves, so a client that has it can be reached.
Task<Error> write(WebSocket& socket, Switchboard::Line& line) {
  Result<Bytes> message = encode(Welcome());
  for (;;) {
    const Result<> written = co_await socket.write(*std::move(message));
    if (!written) co_return written.error();
    message = co_await line.next_message();
    if (!message) co_return message.error();
  }
}

Task<Error> notice_silence(Duration period, bool& heard) {
  do {
    co_await sleep_for(period);
  } while (std::exchange(heard, false));
  co_return Error{"the client fell silent"};
}

}  // namespace

Task<Error> serve_client(TlsStream secured, IpAddress network, Instant deadline,
                         const Limits& limits, Switchboard& board) {
  auto admitted = co_await timeout_at(deadline, admit(std::move(secured)));
  if (!admitted) co_return Error{"the handshake took too long"};
  if (!*admitted) co_return admitted->error();

  WebSocket& socket = (*admitted)->socket;
  Switchboard::Line line(board, (*admitted)->id, network);
  bool heard = false;
  const auto ended = co_await race(write(socket, line), read(socket, line, heard),
                                   notice_silence(limits.idle_timeout, heard));
  co_return std::visit([](const Error& error) { return error; }, ended);
}

}  // namespace velmorak::relay
