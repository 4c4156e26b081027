/*
 * Keeps a relay connection alive in one task that loops through connecting, logging in, serving
 * and backing off until it is cancelled. While connected, three coroutines race: one turns
 * incoming frames into callbacks, one drains the queue that senders and pings fill, and one checks
 * that the relay still answers; the first to end ends the connection. They share the queue, the
 * phase and the count of messages read without a lock, so everything must stay on one thread. The
 * public class forwards to the shared link and stops it on destruction.
 */
#include "p2p/relay/relay_client.h"

#include "base/log.h"
#include "base/notifier.h"
#include "base/race.h"
#include "os/random.h"
#include "p2p/relay/backoff.h"
#include "p2p/relay/web_socket.h"

namespace velmorak::p2p {
namespace {

using namespace relay;

constexpr Logger kLog{"velmorak_p2p::relay"};

constexpr auto kConnectTimeout = 10s;
constexpr auto kPingInterval = 10s;
constexpr auto kPongTimeout = 5s;
// Enough to have the next message ready when the last is written, and little more.
constexpr std::size_t kMostQueued = 2 * kLargestMessage;

// Between 0 and 1, both included: a byte of 51 gives 0.2.
double chance() { return os::random_bytes<1>()[0] / 255.0; }

// Runs before the reading, writing and pinging start, so that nothing else touches the socket
// between the challenge and the welcome. Any other protocol version fails, older or newer.
Task<Result<>> log_in(WebSocket& socket, const SecretKey& key) {
  const auto challenge = co_await socket.expect<Challenge>();
  if (!challenge) co_return std::unexpected(challenge.error());
  if (challenge->version != kProtocolVersion) {
    co_return fail("the relay speaks version {} of the protocol", challenge->version);
  }
  Bytes login = encode(Login::sign(key, *challenge, socket.binding()));
  const Result<> sent = co_await socket.write(std::move(login));
  if (!sent) co_return sent;
  const auto welcome = co_await socket.expect<Welcome>();
  if (!welcome) co_return std::unexpected(welcome.error());
  co_return Result<>();
}

}  // namespace

// Its task shares it, so that a callback may destroy the client under the task's feet.
class RelayClient::Link {
 public:
  Link(Options options, Callbacks callbacks)
      : options_(std::move(options)), callbacks_(std::move(callbacks)) {}

  static std::shared_ptr<Link> start(Options options, Callbacks callbacks) {
    auto link = std::make_shared<Link>(std::move(options), std::move(callbacks));
    link->job_ = spawn(run(link));
    return link;
  }

  void stop() {
    // Set before the cancelling, so that no callback is made from here on, even if the task still
    // runs on for a while.
    stopped_ = true;
    job_.cancel();
  }

  void send(const Packet& packet) {
    // An empty packet is dropped like one that is too large. Room is judged before the packet is
    // added, so the last one may take the queue past its limit. Between attempts nothing is
    // queued, or a new connection would begin with packets from before the back-off.
    const bool fits = !packet.payload.empty() && packet.payload.size() <= kLargestPacket;
    if (fits && has_room() && phase_ != Phase::Waiting) enqueue(packet);
  }

  void check_connection() { check_wanted_.notify(); }
  bool has_room() const { return queue_.bytes() < kMostQueued; }
  bool connected() const { return phase_ == Phase::Connected; }
  const std::vector<IpAddress>& addresses() const { return addresses_; }

 private:
  enum class Phase { Connecting, Connected, Waiting };

  static Task<> run(std::shared_ptr<Link> self) { co_await self->stay_connected(); }

  Task<> stay_connected() {
    Backoff backoff;
    // Outlives each round: ten timeouts in a row log one line, while the loss of an established
    // connection is logged every time.
    Error last_error;
    for (;;) {
      phase_ = Phase::Connecting;
      const Error error = co_await connect_and_serve();
      // The phase still tells how far the attempt came, as it changes only below. One that never
      // connected counts as no uptime.
      const Duration uptime = connected() ? Clock::now() - connected_at_ : Duration();
      // A machine that is offline for a day should not fill its log.
      if (std::exchange(last_error, error) != error || connected()) {
        kLog.warn("no connection to the relay: {}", error, field("url", options_.url));
      }
      // Taken before the callbacks, so that a check which one of them asks for cuts the coming
      // wait short instead of being missed.
      const std::uint64_t checks = check_wanted_.version();
      const bool was_full = !has_room();
      // Phase and queue change before the callbacks, which thus see the client disconnected and
      // with room. What was still queued is lost.
      phase_ = Phase::Waiting;
      queue_ = FrameQueue();
      call(callbacks_.on_status, false);
      if (was_full) call(callbacks_.on_room);
      co_await timeout(backoff.next(uptime, chance()), check_wanted_.changed_since(checks));
    }
  }

  Task<Error> connect_and_serve() {
    // One limit for the lookup, the TCP connection, the TLS handshake and the login together. The
    // outer result is empty on a timeout, the inner one holds a failure.
    auto opened = co_await timeout(kConnectTimeout, open());
    if (!opened) co_return Error{"timed out"};
    if (!*opened) co_return opened->error();
    WebSocket& socket = **opened;

    phase_ = Phase::Connected;
    connected_at_ = Clock::now();
    kLog.info("connected to the relay", field("url", options_.url));
    call(callbacks_.on_status, true);
    const auto ended = co_await race(keep_alive(), read(socket), write(socket));
    co_return std::visit([](const Error& error) { return error; }, ended);
  }

  Task<Result<WebSocket>> open() {
    const auto url = Url::parse(options_.url.text);
    if (!url || url->scheme != "https") co_return fail("not an https URL");
    const std::string host(url->bare_host());
    const auto addresses = co_await resolve_host(host);
    if (!addresses) co_return std::unexpected(addresses.error());
    // Kept before connecting, so that the addresses are known even if none answers. A failed
    // lookup leaves the earlier ones in place.
    addresses_ = *addresses;

    auto tcp = co_await connect_tcp(addresses_, url->port_or_default());
    if (!tcp) co_return std::unexpected(tcp.error());
    auto socket = co_await WebSocket::connect(*std::move(tcp), *url, options_.authority_pem);
    if (!socket) co_return socket;
    const Result<> admitted = co_await log_in(*socket, options_.secret_key);
    if (!admitted) co_return fail("login: {}", admitted.error());
    co_return socket;
  }

  Task<Error> read(WebSocket& socket) {
    for (;;) {
      const auto frames = co_await socket.read();
      if (!frames) co_return frames.error();
      // Counts messages of every kind, so that a packet proves the relay alive as well as a pong
      // does.
      ++messages_read_;
      for (const Frame& frame : *frames) {
        if (const auto* packet = std::get_if<Packet>(&frame)) {
          call(callbacks_.on_packet, packet->peer, packet->payload);
        } else if (!std::holds_alternative<Pong>(frame)) {
          co_return Error{"unexpected frame"};
        }
      }
    }
  }

  Task<Error> write(WebSocket& socket) {
    for (;;) {
      co_await queued_.until([this] { return !queue_.empty(); });
      const bool was_full = !has_room();
      // Taking the message out makes the room, not the end of its write: what is being written no
      // longer counts. The callback comes only when this crosses the limit.
      Bytes message = queue_.pop();
      if (was_full && has_room()) call(callbacks_.on_room);
      const Result<> written = co_await socket.write(std::move(message));
      if (!written) co_return written.error();
    }
  }

  // The pings also keep the mappings of routers on the way open, and the relay from dropping us.
  Task<Error> keep_alive() {
    std::uint64_t checks = check_wanted_.version();
    for (;;) {
      co_await timeout(kPingInterval, check_wanted_.changed_since(checks));
      // Read after the wait, so that several checks share one ping, while a check during the sleep
      // below brings the next ping at once.
      checks = check_wanted_.version();
      const std::uint64_t before = messages_read_;
      // Ignores the limit on the queue, unlike a packet. If the relay falls silent just after a
      // ping was answered, it takes up to some 20 seconds to notice: 5 of sleep, 10 of waiting and
      // 5 more.
      enqueue(Ping());
      co_await sleep_for(kPongTimeout);
      if (messages_read_ == before) co_return Error{"the relay stopped answering"};
    }
  }

  void enqueue(const Frame& frame) {
    if (queue_.empty()) queued_.notify();
    queue_.push(frame);
  }

  void call(const auto& callback, const auto&... arguments) const {
    // Tested for each call, since a callback may destroy the client while the loop over a
    // message's frames still has some to deliver.
    if (callback && !stopped_) callback(arguments...);
  }

  const Options options_;
  const Callbacks callbacks_;
  Phase phase_ = Phase::Connecting;
  bool stopped_ = false;
  Instant connected_at_;
  std::uint64_t messages_read_ = 0;
  std::vector<IpAddress> addresses_;
  FrameQueue queue_;
  Notifier queued_;
  Notifier check_wanted_;
  Job job_;
};

RelayClient::RelayClient(Options options, Callbacks callbacks)
    : link_(Link::start(std::move(options), std::move(callbacks))) {}

RelayClient::~RelayClient() { link_->stop(); }

void RelayClient::send(const proto::EndpointId& receiver, ByteView packet) {
  link_->send({receiver, packet});
}

bool RelayClient::has_room() const { return link_->has_room(); }

bool RelayClient::connected() const { return link_->connected(); }

const std::vector<IpAddress>& RelayClient::server_addresses() const { return link_->addresses(); }

void RelayClient::check_connection() { link_->check_connection(); }

}  // namespace velmorak::p2p
