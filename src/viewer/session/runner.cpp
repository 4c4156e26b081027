/*
 * Runs a session from dialling to closing, and drives a SessionCore with what arrives on a control
 * stream, as datagrams, from the program's channel and from a timer. The steps are nested: the
 * endpoint is bound first, then the connection is made, then the stream is opened for the loop,
 * and the connection is closed before the endpoint. The loop handles one event at a time and
 * flushes what the core has queued before it waits for the next. Commands that come before the
 * loop runs are discarded, but closing their channel still ends the session without an error.
 */
#include "viewer/session/runner.h"

#include "base/log.h"
#include "base/race.h"
#include "common/network/local_network.h"
#include "common/network/relays.h"
#include "os/random.h"
#include "p2p/endpoint.h"
#include "proto/parser.h"
#include "viewer/session/core.h"

namespace velmorak::viewer {
namespace {

namespace network = common::network;
using Kind = SessionError::Kind;

constexpr Logger kLog{"velmorak_viewer::session"};

constexpr std::size_t kReadSize = 64 * 1024;
constexpr auto kTickPeriod = 1s;

SessionResult end_with(Kind kind, const auto& detail) {
  return std::unexpected(SessionError{kind, fmt::format("{}", detail)});
}

// The reason goes to the log only; what the user is told depends on `admitted`.
SessionResult connection_ended(const auto& reason, bool admitted) {
  kLog.info("connection ended: {}", reason);
  return std::unexpected(SessionError{.kind = Kind::Closed, .admitted = admitted});
}

// The entrant that wins a race when no earlier one is ready at once.
Task<> nothing_ready() { co_return; }

// Moves bytes and events between one connection, the engine and the program.
class SessionLoop {
 public:
  // The connection and the sink are kept by reference and must outlive the loop.
  SessionLoop(const p2p::Connection& connection, p2p::BiStream control, SessionCore core,
              const OutputSink& sink, Duration write_limit)
      : connection_(connection),
        control_(std::move(control)),
        core_(std::move(core)),
        sink_(sink),
        write_limit_(write_limit) {}

  // Nothing is read while a write waits, so a host that does not read cannot make us queue.
  Task<SessionResult> run(Receiver<SessionCommand>& commands) {
    // The core queued its greeting when it was built, and this sends it before the first wait.
    SessionResult result = co_await flush();
    while (result) {
      // The sources only refill while this task waits, so the order starves none of them.
      auto event = co_await race(commands.receive(), control_.recv.read_chunk(kReadSize),
                                 connection_.read_datagram(), sleep_until(next_tick_));
      if (auto* command = std::get_if<0>(&event)) {
        // The result is still a success here, so a closed channel ends the session without an
        // error.
        if (!*command) break;
        result = core_.handle_command(std::move(**command), capture_now());
      } else if (const auto* chunk = std::get_if<1>(&event)) {
        result = on_chunk(*chunk);
      } else if (const auto* datagram = std::get_if<2>(&event)) {
        if (!*datagram) co_return co_await read_last_words(datagram->error());
        core_.handle_datagram(**datagram, capture_now());
      }
      // Checked after every event, and not just when the timer wins the race, so a steady flow of
      // video cannot put off pings and timeouts.
      if (result) result = tick_if_due();
      if (result) result = co_await flush();
    }
    co_return result;
  }

 private:
  // Reads need not end where frames do, so the parser lives as long as the loop. An empty chunk
  // means that the stream has finished. The first message that the core refuses ends the session,
  // and the rest of the chunk is dropped.
  SessionResult on_chunk(const p2p::ConnectionResult<Bytes>& chunk) {
    if (!chunk) return connection_ended(chunk.error(), core_.admitted());
    if (chunk->empty()) return connection_ended("stream finished", core_.admitted());
    auto messages = parser_.push(*chunk);
    if (!messages) return end_with(Kind::Unreadable, messages.error());
    for (proto::Message& message : *messages) {
      RETURN_IF_ERROR(core_.handle_message(std::move(message), capture_now()));
    }
    return {};
  }

  SessionResult tick_if_due() {
    const Now now = capture_now();
    if (now.instant < next_tick_) return {};
    // Counted from now and not from the time that was due, so a write that took five seconds is
    // followed by one tick, not by five in a row.
    next_tick_ = now.instant + kTickPeriod;
    return core_.tick(now);
  }

  void post_outputs() {
    for (SessionOutput& output : core_.take_outputs()) sink_(std::move(output));
  }

  Task<SessionResult> flush() {
    // Outputs go first, so the program has them even if a write below fails or waits up to its
    // limit.
    post_outputs();
    const std::vector<proto::Message> messages = core_.take_to_host();
    for (const proto::Message& message : messages) {
      const auto frame = proto::encode_message(message);
      if (!frame) co_return end_with(Kind::Unreadable, frame.error());
      const auto written = co_await timeout(write_limit_, control_.send.write_all(*frame));
      // The outer result tells whether the time ran out, the inner one whether the write itself
      // failed.
      if (!written) co_return std::unexpected(SessionError{Kind::StoppedAnswering});
      if (!*written) co_return co_await read_last_words(written->error());
    }
    co_return SessionResult{};
  }

  // A host says why it closes just before it does, so the reason may still be waiting on the
  // control stream when a write or the datagrams find the connection gone.
  Task<SessionResult> read_last_words(const p2p::ConnectionError& error) {
    for (;;) {
      // The second entrant is ready at once, so this takes a chunk that is already there and never
      // waits for one.
      const auto event = co_await race(control_.recv.read_chunk(kReadSize), nothing_ready());
      const auto* chunk = std::get_if<0>(&event);
      if (!chunk) co_return connection_ended(error, core_.admitted());
      // A parting message such as ControlTakenOver comes back as an error here and is returned in
      // place of the plain Closed. Replies that the core queues meanwhile are not sent.
      if (const SessionResult result = on_chunk(*chunk); !result) co_return result;
      post_outputs();
    }
  }

  const p2p::Connection& connection_;
  p2p::BiStream control_;
  SessionCore core_;
  const OutputSink& sink_;
  Duration write_limit_;
  proto::FrameParser parser_;
  Instant next_tick_ = Clock::now();
};

// Pairing by request is for a computer in the same room, so it takes no way that leaves the local
// network.
proto::EndpointAddr dial_address(const SessionOptions& options, const network::RelayList& relays) {
  if (!options.by_request) return network::endpoint_addr_with_relays(relays, options.host);
  const auto networks = network::local_addresses();
  // Starts from the id alone, which leaves the host's relays behind. If none of its direct
  // addresses is local, nothing but the id remains.
  proto::EndpointAddr local{.id = options.host.id};
  for (const SocketAddress& address : options.host.direct) {
    if (network::is_on_local_network(address.ip, networks)) local.direct.insert(address);
  }
  return local;
}

SessionCore make_core(const SessionOptions& options) {
  // A request takes precedence, and a link token given along with it is ignored.
  if (!options.by_request) {
    return {options.host.id, options.identity, options.link_token, capture_now()};
  }
  return SessionCore::new_pair_request(options.host.id, options.secret_key.id(),
                                       os::random_bytes_32(), options.identity, capture_now());
}

// Ends only when the channel closes, so in a race it stands for the program giving up.
Task<> drop_until_closed(Receiver<SessionCommand>& commands) {
  for (;;) {
    const auto command = co_await commands.receive();
    if (!command) co_return;
  }
}

Task<SessionResult> converse(const p2p::Connection& connection, const SessionOptions& options,
                             Receiver<SessionCommand>& commands, const OutputSink& sink) {
  // Checked before the stream is opened, so no Hello goes to another computer.
  if (connection.remote_id() != options.host.id) {
    co_return std::unexpected(SessionError{Kind::WrongHost});
  }
  // A host that allows no stream keeps this waiting, as one that does not read keeps a write.
  auto first = co_await race(drop_until_closed(commands), connection.open_bi(),
                             sleep_for(options.write_limit));
  if (first.index() == 0) co_return SessionResult{};
  if (first.index() == 2) co_return std::unexpected(SessionError{Kind::StoppedAnswering});
  auto& control = std::get<1>(first);
  if (!control) co_return connection_ended(control.error(), false);

  // The core is made only now, so the time that it gives the host to say Hello does not include
  // dialling and opening the stream.
  SessionLoop loop(connection, *std::move(control), make_core(options), sink, options.write_limit);
  co_return co_await loop.run(commands);
}

Task<SessionResult> dial_and_converse(const p2p::Endpoint& endpoint, proto::EndpointAddr address,
                                      const SessionOptions& options,
                                      Receiver<SessionCommand>& commands, const OutputSink& sink) {
  auto attempt = endpoint.connect(std::move(address), std::string(proto::kAlpn));
  const auto first = co_await race(drop_until_closed(commands), std::move(attempt),
                                   sleep_for(options.connect_limit));
  if (first.index() == 0) co_return SessionResult{};
  if (first.index() == 2) co_return end_with(Kind::Unreachable, "no answer");
  const auto& connection = std::get<1>(first);
  if (!connection) co_return end_with(Kind::Unreachable, connection.error());

  const SessionResult result = co_await converse(*connection, options, commands, sink);
  // Both good and bad endings of the conversation come through here, and by now the loop that used
  // the connection is gone.
  connection->close(0);
  co_return result;
}

}  // namespace

// The arguments are taken by value and live in this coroutine's frame, so the references handed
// down stay valid across every wait.
Task<SessionResult> run_session(SessionOptions options, Receiver<SessionCommand> commands,
                                OutputSink sink) {
  const auto& relays = network::relay_urls();
  if (!relays) co_return end_with(Kind::Unreachable, relays.error());
  const auto endpoint = p2p::Endpoint::bind(
      {.secret_key = options.secret_key, .relay_mode = network::relay_mode(*relays)});
  if (!endpoint) co_return end_with(Kind::Unreachable, endpoint.error());

  proto::EndpointAddr address = dial_address(options, *relays);
  const SessionResult result =
      co_await dial_and_converse(*endpoint, std::move(address), options, commands, sink);
  // A failed dial also comes back as a result, so it closes the endpoint too.
  co_await endpoint->close();
  co_return result;
}

// The address has no direct entries, so with `by_request` set dial_address would find none to
// keep.
Result<proto::EndpointAddr> parse_computer_id(std::string_view text) {
  const auto id = proto::EndpointId::parse(text);
  if (!id) return fail("not a computer’s NodeId: {}", id.error());
  return proto::EndpointAddr{.id = *id};
}

}  // namespace velmorak::viewer
