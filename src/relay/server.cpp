#include "relay/server.h"

#include <new>
#include <optional>
#include <type_traits>

#include "base/log.h"
#include "base/race.h"
#include "base/runtime.h"
#include "relay/client_session.h"
#include "relay/reception.h"
#include "relay/turns.h"

namespace velmorak::relay {
namespace {

constexpr Logger kLog{"velmorak_relay"};

}  // namespace

// Forwards on the runtime on which it was started, and receives on one of its own where sockets can
// change threads, which they can wherever the relay program runs.
class Server::Listener {
 public:
  explicit Listener(Limits limits) : limits_(limits) {
    if (p2p::relay::sockets_change_threads()) handshakes_.emplace("handshakes");
  }

  ~Listener() {
    on_handshake_thread([this] { reception_.reset(); });
  }

  Result<> open(SocketAddress address, p2p::relay::TlsCredentials credentials) {
    auto [sender, receiver] = channel<Reception::Secured>();
    Reception::Options options{std::move(address), std::move(credentials), limits_,
                               current_io_context(), std::move(sender)};
    auto opened = on_handshake_thread([&] { return Reception::open(std::move(options)); });
    if (!opened) return std::unexpected(opened.error());
    reception_ = *std::move(opened);
    address_ = reception_->address();
    seats_ = reception_->seats();
    taking_ = spawn(take_secured(std::move(receiver)));
    return {};
  }

  const SocketAddress& address() const { return address_; }
  std::size_t queued_bytes() const { return board_.queued_bytes(); }
  std::size_t connections() const { return seats_ ? seats_->taken() : 0; }

 private:
  template <class Function>
  std::invoke_result_t<Function&> on_handshake_thread(Function function) {
    return handshakes_ ? handshakes_->call(std::move(function)) : function();
  }

  Task<> take_secured(Receiver<Reception::Secured> secured) {
    while (auto arrival = co_await secured.receive()) take(*std::move(arrival));
  }

  // Out of memory, the connection is closed and the relay goes on.
  void take(Reception::Secured secured) try {
    const std::uint64_t number = ++last_client_;
    clients_.emplace(number, spawn(serve(std::move(secured), number)));
  } catch (const std::bad_alloc&) {
    kLog.debug("connection ended: out of memory", field("from", secured.seat.source()));
  }

  // The seat stays here to the end, and may go to another network's newcomer meanwhile.
  Task<> serve(Reception::Secured secured, std::uint64_t number) {
    const IpAddress source = secured.seat.source();
    secured.stream.take_reads_in_turn(reads_.taker(source));
    Task<> given_away = secured.seat.given_away();
    Task<Error> served =
        serve_client(std::move(secured.stream), source, secured.deadline, limits_, board_);
    const auto ended = co_await race(std::move(served), std::move(given_away));
    const Error reason =
        ended.index() == 0 ? std::get<0>(ended) : Error{"its seat went to another network"};
    kLog.debug("connection ended: {}", reason, field("from", source));
    clients_.erase(number);
  }

  const Limits limits_;
  SocketAddress address_;
  std::optional<Seats> seats_;
  Switchboard board_{limits_.queued_bytes};
  // So that a flood's connections from one network delay another network's reads by one turn of
  // that network's, not one of each connection. Before the clients, whose reads take turns.
  Turns reads_;
  std::uint64_t last_client_ = 0;
  std::map<std::uint64_t, Job> clients_;
  Job taking_;
  std::optional<Runtime> handshakes_;
  // Belongs to the thread of `handshakes_`, if there is one.
  std::unique_ptr<Reception> reception_;
};

Result<Server> Server::start(Options options) {
  auto listener = std::make_unique<Listener>(options.limits);
  RETURN_IF_ERROR(listener->open(options.address, std::move(options.credentials)));
  return Server(std::move(listener));
}

Server::Server(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}
Server::Server(Server&&) noexcept = default;
Server::~Server() = default;

SocketAddress Server::address() const { return listener_->address(); }
std::size_t Server::queued_bytes() const { return listener_->queued_bytes(); }
std::size_t Server::connections() const { return listener_->connections(); }

}  // namespace velmorak::relay
