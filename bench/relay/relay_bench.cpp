// Measures velmorak-relay, as a process of its own, with real clients on loopback.

#include <benchmark/benchmark.h>
#include <gnutls/gnutls.h>
#include <sys/resource.h>

#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <thread>

#include "base/asio_address.h"
#include "base/log.h"
#include "base/race.h"
#include "p2p/relay/completion.h"
#include "p2p/relay/frame.h"
#include "p2p/relay/tcp.h"
#include "p2p/relay/web_socket.h"
#include "support/child_process.h"
#include "support/paths.h"
#include "support/relay_holdout.h"
#include "support/relay_stranger.h"
#include "support/relay_user.h"
#include "support/temp_folder.h"

namespace velmorak::relay {
namespace {

using p2p::RelayClient;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kPacketSize = 1200;

class RelayProcess {
 public:
  // Without arguments, with the default limits.
  explicit RelayProcess(std::vector<std::string> limits = {"--max-per-address", "10000"},
                        std::string listen = "127.0.0.1:4443") {
    start_log({});
    const auto [chain, key] = authority_.issue();
    test::set_file_contents(folder_ / "cert", chain);
    test::set_file_contents(folder_ / "key", key);
    test::Command command{{test::program_path("velmorak-relay"), "--listen", std::move(listen),
                           "--cert", folder_ / "cert", "--key", folder_ / "key"}};
    command.arguments.insert(command.arguments.end(), limits.begin(), limits.end());
    process_.emplace(std::move(command));
    if (!process_->wait_for_text("listening")) throw std::runtime_error(process_->errors());
  }

  RelayClient::Options new_client() const {
    return {{"https://127.0.0.1:4443/"}, test::new_secret_key(), authority_.pem()};
  }

  double resident_megabytes() const {
    std::size_t total = 0;
    std::size_t resident = 0;
    std::ifstream(fmt::format("/proc/{}/statm", process_->pid())) >> total >> resident;
    return static_cast<double>(resident * getpagesize()) / 1e6;
  }

  int pid() const { return process_->pid(); }

  Seconds processor_time() const {
    clockid_t clock{};
    timespec time{};
    clock_getcpuclockid(process_->pid(), &clock);
    clock_gettime(clock, &time);
    return time.tv_sec * 1s + time.tv_nsec * 1ns;
  }

 private:
  test::TestAuthority authority_;
  test::TempFolder folder_;
  std::optional<test::ChildProcess> process_;
};

// Clients that share a thread.
class Clients {
 public:
  ~Clients() {
    runtime_.call([this] { clients_.clear(); });
  }

  // Returns once it is connected. The callbacks may use the result.
  RelayClient& add(RelayClient::Options options, RelayClient::Callbacks callbacks = {}) {
    auto [sender, statuses] = channel<bool>();
    callbacks.on_status = [this, sender](bool connected) {
      if (!connected) ++losses_;
      sender.try_send(connected);
    };
    RelayClient* client = runtime_.call([&] { return &clients_.emplace_back(options, callbacks); });
    if (!statuses.receive_blocking().value()) throw std::runtime_error("cannot connect");
    return *client;
  }

  void run(const std::function<void()>& function) { runtime_.call(function); }
  int losses() const { return losses_; }

 private:
  Runtime runtime_;
  std::list<RelayClient> clients_;
  std::atomic<int> losses_ = 0;
};

// Goal: 500 Mbit/s. One client sends as fast as it may; what reaches the other counts.
void throughput(benchmark::State& state) {
  const RelayProcess relay;
  const RelayClient::Options receiver = relay.new_client();
  const Bytes packet(kPacketSize);
  std::atomic<std::size_t> sent = 0;
  std::atomic<std::size_t> received = 0;
  RelayClient* sender = nullptr;
  const auto fill = [&] {
    for (; sender->has_room(); ++sent) sender->send(receiver.secret_key.id(), packet);
  };
  Clients receiving;
  Clients sending;
  receiving.add(receiver, {.on_packet = [&](auto&&...) { ++received; }});
  sender = &sending.add(relay.new_client(), {.on_room = fill});

  const Instant start = Clock::now();
  sending.run(fill);
  for (auto _ : state) std::this_thread::sleep_for(1s);
  const Seconds elapsed = Clock::now() - start;
  state.counters["Mbit_per_s"] = received * kPacketSize * 8 / 1e6 / elapsed.count();
  state.counters["delivered_percent"] = 100.0 * received / sent;
  state.counters["relay_core_percent"] = 100 * (relay.processor_time() / elapsed);
}
BENCHMARK(throughput)->Iterations(5)->Unit(benchmark::kSecond);

// Goal: under 1 ms. From one client's `send` to the other's callback, with everything asleep
// before.
void added_latency(benchmark::State& state) {
  const RelayProcess relay;
  const RelayClient::Options receiver = relay.new_client();
  const Bytes packet(kPacketSize);
  auto [arrival, arrivals] = channel<Instant>();
  Clients receiving;
  Clients sending;
  receiving.add(receiver, {.on_packet = [arrival](auto&&...) { arrival.try_send(Clock::now()); }});
  RelayClient& sender = sending.add(relay.new_client());

  std::vector<Duration> delays;
  for (auto _ : state) {
    std::this_thread::sleep_for(1ms);
    Instant start;
    sending.run([&] {
      start = Clock::now();
      sender.send(receiver.secret_key.id(), packet);
    });
    delays.push_back(arrivals.receive_blocking().value() - start);
    state.SetIterationTime(Seconds(delays.back()).count());
  }
  std::ranges::sort(delays);
  state.counters["median_ms"] = delays[delays.size() / 2] / 1.0ms;
  state.counters["p99_ms"] = delays[delays.size() * 99 / 100] / 1.0ms;
}
BENCHMARK(added_latency)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

void open_files_in_full() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

// Goal: 5,000 in 500 MB. They stay long enough for each to ping.
void idle_endpoints(benchmark::State& state) {
  open_files_in_full();

  // All of them from one address, and at once.
  const RelayProcess relay({"--max-per-address", "10000", "--arrival-burst", "10000"});
  Clients clients;
  for (int n = 0; n < state.range(); ++n) clients.add(relay.new_client());

  constexpr auto kStay = 16s;
  const Seconds busy_before = relay.processor_time();
  for (auto _ : state) std::this_thread::sleep_for(kStay);
  state.counters["relay_MB"] = relay.resident_megabytes();
  state.counters["relay_core_percent"] = 100 * ((relay.processor_time() - busy_before) / kStay);
  state.counters["connections_lost"] = clients.losses();
}
BENCHMARK(idle_endpoints)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

// What the relay spends on the proof in an honest login, without the TLS around it.
void login_check(benchmark::State& state) {
  const p2p::SecretKey key = test::new_secret_key();
  const p2p::relay::Challenge challenge{.nonce = {1, 2, 3}};
  const p2p::relay::SessionBinding session{4, 5, 6};
  const p2p::relay::Login login = p2p::relay::Login::sign(key, challenge, session);
  for (auto _ : state) {
    if (!login.answers(challenge, session)) throw std::runtime_error("an honest login failed");
  }
}
BENCHMARK(login_check)->Unit(benchmark::kMicrosecond);

// Goal: small next to login_check. The part of it that refuses the ids for which any signature
// holds, which a QUIC handshake does once too.
void id_check(benchmark::State& state) {
  const proto::EndpointId id = test::new_secret_key().id();
  for (auto _ : state) {
    if (!id.is_provable()) throw std::runtime_error("an honest id was refused");
  }
}
BENCHMARK(id_check)->Unit(benchmark::kMicrosecond);

// Replays a ClientHello over fresh connections, `in_flight` at a time, each from the next of
// `sources` in turn. Each waits for the first bytes of the answer, or for the relay to hang up, and
// then resets. An IPv6 source need not be the machine's: a local route for its network will do.
class HandshakeFlood {
 public:
  HandshakeFlood(std::vector<IpAddress> sources, int in_flight)
      : hello_(test::record_client_hello()), sources_(std::move(sources)) {
    for (int n = 0; n < in_flight; ++n) {
      jobs_.push_back(
          runtime_.spawn(hammer(static_cast<std::size_t>(n) % sources_.size(), in_flight)));
    }
  }

  // From 127.0.0.2 onwards, as many under way from each address as the relay would allow by
  // default.
  static std::unique_ptr<HandshakeFlood> from_addresses(int addresses) {
    constexpr int kPerAddress = 256;
    std::vector<IpAddress> sources;
    for (int n = 0; n < addresses; ++n) {
      sources.push_back(IpAddress::v4({127, 0, 0, static_cast<std::uint8_t>(2 + n)}));
    }
    return std::make_unique<HandshakeFlood>(std::move(sources), addresses * kPerAddress);
  }

  ~HandshakeFlood() {
    runtime_.call([this] { jobs_.clear(); });
  }

  std::size_t connections() const { return connections_; }
  std::size_t answered() const { return answered_; }

 private:
  Task<> hammer(std::size_t next, int stride) {
    namespace asio = boost::asio;
    using FreeBind = asio::detail::socket_option::boolean<IPPROTO_IP, IP_FREEBIND>;
    for (;; next = (next + static_cast<std::size_t>(stride)) % sources_.size()) {
      const IpAddress& from = sources_[next];
      const asio::ip::tcp::endpoint relay =
          from.is_v6() ? asio::ip::tcp::endpoint(asio::ip::address_v6::loopback(), 4443)
                       : asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 4443);
      p2p::relay::TcpSocket socket(current_io_context());
      boost::system::error_code error;
      socket.open(relay.protocol(), error);
      if (!error && from.is_v6()) socket.set_option(FreeBind(true), error);
      if (!error) socket.bind({to_asio(from), 0}, error);
      if (!error) socket.set_option(asio::socket_base::linger(true, 0), error);
      if (error) co_return;
      const p2p::relay::Completion connected(nullptr);
      socket.async_connect(relay, connected.handler());
      if (!co_await connected.wait()) continue;
      const p2p::relay::Completion sent(nullptr);
      asio::async_write(socket, asio::buffer(hello_), sent.handler());
      if (!co_await sent.wait()) continue;
      ++connections_;
      const p2p::relay::Completion answer(nullptr);
      socket.async_read_some(asio::buffer(answer_), answer.handler());
      if (co_await answer.wait()) ++answered_;
    }
  }

  const Bytes hello_;
  const std::vector<IpAddress> sources_;
  std::array<std::uint8_t, 512> answer_{};
  std::atomic<std::size_t> connections_ = 0;
  std::atomic<std::size_t> answered_ = 0;
  Runtime runtime_{"flood"};
  std::vector<Job> jobs_;
};

template <class T>
T percentile(std::vector<T> values, int percent) {
  std::ranges::sort(values);
  return values[(values.size() - 1) * percent / 100];
}

// From creating a client to its welcome, across any attempts that fail.
Seconds time_to_log_in(const RelayProcess& relay) {
  auto [sender, statuses] = channel<bool>();
  const RelayClient::Callbacks callbacks{
      .on_status = [sender](bool connected) { sender.try_send(connected); }};
  const RelayClient::Options options = relay.new_client();
  Runtime runtime;
  std::optional<RelayClient> client;
  const Instant asked = Clock::now();
  runtime.call([&] { client.emplace(options, callbacks); });
  while (!statuses.receive_blocking().value()) continue;
  const Seconds took = Clock::now() - asked;
  runtime.call([&] { client.reset(); });
  return took;
}

// An honest pair's logins and round trips while `flood` runs.
void measure_under_flood(benchmark::State& state, const RelayProcess& relay,
                         const std::function<std::unique_ptr<HandshakeFlood>()>& start_flood) {
  constexpr int kLogins = 10;
  constexpr int kRoundTrips = 400;
  constexpr auto kPause = 5ms;
  const RelayClient::Options echo = relay.new_client();
  const Bytes packet(kPacketSize);
  auto [arrival, arrivals] = channel<Instant>();
  Clients echoing;
  Clients asking;
  RelayClient* echoer = nullptr;
  echoer = &echoing.add(echo, {.on_packet = [&](const proto::EndpointId& sender, ByteView bytes) {
                          echoer->send(sender, bytes);
                        }});
  RelayClient& asker = asking.add(
      relay.new_client(), {.on_packet = [arrival](auto&&...) { arrival.try_send(Clock::now()); }});

  const std::unique_ptr<HandshakeFlood> started = start_flood();
  const HandshakeFlood& flood = *started;
  std::this_thread::sleep_for(1s);
  const Seconds busy_before = relay.processor_time();
  const std::size_t connections_before = flood.connections();
  const std::size_t answered_before = flood.answered();
  const Instant start = Clock::now();
  std::vector<double> logins;
  std::vector<double> round_trips;
  for (auto _ : state) {
    for (int n = 0; n < kLogins; ++n) logins.push_back(time_to_log_in(relay).count());
    for (int n = 0; n < kRoundTrips; ++n) {
      std::this_thread::sleep_for(kPause);
      Instant sent;
      asking.run([&] {
        sent = Clock::now();
        asker.send(echo.secret_key.id(), packet);
      });
      round_trips.push_back((arrivals.receive_blocking().value() - sent) / 1.0ms);
    }
  }
  const Seconds elapsed = Clock::now() - start;
  state.counters["login_median_s"] = percentile(logins, 50);
  state.counters["login_p95_s"] = percentile(logins, 95);
  state.counters["round_trip_median_ms"] = percentile(round_trips, 50);
  state.counters["round_trip_p95_ms"] = percentile(round_trips, 95);
  state.counters["relay_core_percent"] = 100 * ((relay.processor_time() - busy_before) / elapsed);
  state.counters["flood_connections_per_s"] =
      static_cast<double>(flood.connections() - connections_before) / elapsed.count();
  state.counters["flood_answered_per_s"] =
      static_cast<double>(flood.answered() - answered_before) / elapsed.count();
}

// Goal: under a flood of handshakes from one address or from 30, an honest pair logs in within
// 0.5 s and its round trip stays under 2 ms. The argument is the number of flooding addresses.
void handshake_flood(benchmark::State& state) {
  const RelayProcess relay;
  measure_under_flood(state, relay, [&] {
    return HandshakeFlood::from_addresses(static_cast<int>(state.range()));
  });
}
BENCHMARK(handshake_flood)->Arg(0)->Arg(1)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

// Goal: the same, with the relay's default limits, while 20,000 /64s of one /48, which anyone with
// a /48 has, replay ClientHellos with the argument's number of connections under way; the honest
// pair comes from 127.0.0.1.
void handshake_flood_from_a_48(benchmark::State& state) {
  if (std::system("ip -6 route add local 2001:db8:1::/48 dev lo") != 0) {
    return state.SkipWithError("cannot route 2001:db8:1::/48 to this machine");
  }
  constexpr int kNetworks = 20'000;
  std::vector<IpAddress> sources;
  for (int n = 0; n < kNetworks; ++n) {
    sources.push_back(
        IpAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 1, static_cast<std::uint8_t>(n >> 8),
                       static_cast<std::uint8_t>(n), 0, 0, 0, 0, 0, 0, 0, 1}));
  }
  open_files_in_full();
  const RelayProcess relay(std::vector<std::string>{}, "[::]:4443");
  measure_under_flood(state, relay, [&] {
    return std::make_unique<HandshakeFlood>(sources, static_cast<int>(state.range()));
  });
}
BENCHMARK(handshake_flood_from_a_48)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond);

// Strangers, written from docs/relay.md alone, that connect from an address of their choice.

using p2p::relay::WebSocket;

struct LoggedIn {
  WebSocket socket;
  proto::EndpointId id;
};

// The connect blocks its runtime, which on loopback is over at once.
Task<Result<LoggedIn>> log_in_from(IpAddress from, const RelayProcess& relay) {
  namespace asio = boost::asio;
  const RelayClient::Options client = relay.new_client();
  asio::ip::tcp::socket tcp(current_io_context());
  boost::system::error_code error;
  tcp.open(asio::ip::tcp::v4(), error);
  if (!error) tcp.bind({to_asio(from), 0}, error);
  if (!error) tcp.connect({asio::ip::make_address_v4("127.0.0.1"), 4443}, error);
  if (error) co_return fail("{}", error.message());
  auto socket = co_await WebSocket::connect(std::move(tcp), Url::parse(client.url.text).value(),
                                            client.authority_pem);
  if (!socket) co_return std::unexpected(socket.error());
  const auto challenge = co_await socket->expect<p2p::relay::Challenge>();
  if (!challenge) co_return std::unexpected(challenge.error());
  const auto login = p2p::relay::Login::sign(client.secret_key, *challenge, socket->binding());
  if (const Result<> sent = co_await socket->write(encode(login)); !sent) {
    co_return std::unexpected(sent.error());
  }
  const auto welcome = co_await socket->expect<p2p::relay::Welcome>();
  if (!welcome) co_return std::unexpected(welcome.error());
  co_return LoggedIn{*std::move(socket), client.secret_key.id()};
}

// Strangers on a thread of their own; they keep their connections until they leave.
struct Strangers {
  ~Strangers() {
    runtime.call([this] { leave(); });
  }
  void leave() {
    jobs = {};
    connections.clear();
  }

  // As a client does, so that the relay keeps them until they leave.
  Task<> ping_every_10s() {
    const Bytes ping = encode(p2p::relay::Ping());
    for (;;) {
      co_await sleep_for(10s);
      for (WebSocket& connection : connections) (void)co_await connection.write(ping);
    }
  }

  Runtime runtime{"strangers"};
  JobSet jobs;
  std::list<WebSocket> connections;
  std::atomic<int> done = 0;
  std::atomic<int> in = 0;
};

// The relay lets an address in at a rate, so a stranger comes back as a client would.
Task<Result<LoggedIn>> log_in_patiently(IpAddress from, const RelayProcess& relay) {
  constexpr int kAttempts = 200;
  for (int attempt = 1;; ++attempt) {
    auto client = co_await log_in_from(from, relay);
    if (client || attempt == kAttempts) co_return client;
    co_await sleep_for(250ms);
  }
}

// One of the strangers' counts, over all their threads.
int total(const std::vector<std::unique_ptr<Strangers>>& threads,
          std::atomic<int> Strangers::*count) {
  int sum = 0;
  for (const auto& strangers : threads) sum += ((*strangers).*count).load();
  return sum;
}

Task<> flood_and_stay(IpAddress from, const RelayProcess& relay, int messages,
                      std::size_t packet_size, Strangers& strangers) {
  auto client = co_await log_in_patiently(from, relay);
  if (client) {
    ++strangers.in;
    const Bytes message = test::full_message(p2p::relay::Packet{client->id, Bytes(packet_size)});
    for (int m = 0; m < messages; ++m) {
      const Result<> written = co_await client->socket.write(message);
      if (!written) break;
    }
    strangers.connections.push_back(std::move(client->socket));
  }
  ++strangers.done;
}

Task<> flood_forever(const RelayProcess& relay, Bytes message) {
  auto client = co_await log_in_from(IpAddress::v4({127, 0, 0, 1}), relay);
  while (client) {
    const Result<> written = co_await client->socket.write(message);
    if (!written) break;
  }
}

// Goal: under 640 MiB at the peak, under 160 MiB 15 s after they left. 40 addresses of 256
// clients each, as many as the default limits let in, flood their own ids with packets of the
// given size and never read.
void hostile_flood(benchmark::State& state) {
  const auto packet_size = static_cast<std::size_t>(state.range());
  constexpr int kAddresses = 40;
  constexpr int kPerAddress = 256;
  constexpr int kMessages = 24;
  constexpr int kThreads = 4;
  open_files_in_full();
  const RelayProcess relay(std::vector<std::string>{});
  std::vector<std::unique_ptr<Strangers>> threads;
  for (int t = 0; t < kThreads; ++t) {
    Strangers& strangers = *threads.emplace_back(std::make_unique<Strangers>());
    strangers.runtime.post([&] { strangers.jobs.spawn(strangers.ping_every_10s()); });
  }
  for (int n = 0; n < kAddresses * kPerAddress; ++n) {
    Strangers& strangers = *threads[n % kThreads];
    const auto from = IpAddress::v4({127, 0, 0, static_cast<std::uint8_t>(2 + n / kPerAddress)});
    strangers.runtime.post([&, from] {
      strangers.jobs.spawn(flood_and_stay(from, relay, kMessages, packet_size, strangers));
    });
  }
  double peak = 0;
  for (auto _ : state) {
    while (total(threads, &Strangers::done) < kAddresses * kPerAddress) {
      peak = std::max(peak, relay.resident_megabytes());
      std::this_thread::sleep_for(100ms);
    }
    for (int n = 0; n < 20; ++n, std::this_thread::sleep_for(100ms)) {
      peak = std::max(peak, relay.resident_megabytes());
    }
  }
  state.counters["clients_in"] = total(threads, &Strangers::in);
  state.counters["peak_MB"] = peak;
  for (const auto& strangers : threads) strangers->runtime.call([&] { strangers->leave(); });
  std::this_thread::sleep_for(15s);
  state.counters["after_15s_MB"] = relay.resident_megabytes();
  // A relay that died has nothing resident, and a client would wait for it forever.
  if (relay.resident_megabytes() == 0) return;
  Clients honest;
  const RelayClient::Options receiver = relay.new_client();
  std::atomic<bool> arrived = false;
  honest.add(receiver, {.on_packet = [&](auto&&...) { arrived = true; }});
  RelayClient& sender = honest.add(relay.new_client());
  honest.run([&] { sender.send(receiver.secret_key.id(), Bytes(kPacketSize)); });
  for (int n = 0; n < 100 && !arrived; ++n) std::this_thread::sleep_for(10ms);
  state.counters["serves_after"] = arrived ? 1 : 0;
}
BENCHMARK(hostile_flood)->Arg(kPacketSize)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Strangers who each make the relay hold the most that they can, from 40 addresses of 256 each, as
// the default limits let them in. Those that the relay turns away or cuts off come back.
class Holders {
 public:
  static constexpr int kAddresses = 40;
  static constexpr int kPerAddress = 256;
  static constexpr int kThreads = 32;
  static constexpr auto kComeBack = 125ms;

  // After login, each floods its own id, never reads, starts a message and sends a record but its
  // last 16 bytes; or else it sends `hello`, the start of a ClientHello that never ends.
  Holders(bool logged_in, const RelayProcess& relay, Bytes hello = {}) {
    for (int t = 0; t < kThreads; ++t) {
      threads_.emplace_back([this, t, logged_in, &relay, hello](std::stop_token stop) {
        if (logged_in) {
          hold_after_login(t, relay, stop);
        } else {
          hold_in_handshake(t, hello, stop);
        }
      });
    }
  }

  // Once each of them has tried once, and been let in, turned away or cut off.
  bool all_tried() const { return tried_ >= kAddresses * kPerAddress; }
  int holding() const { return holding_; }
  void leave() { threads_.clear(); }

 private:
  static IpAddress address_of(int n) {
    return IpAddress::v4({127, 0, 0, static_cast<std::uint8_t>(2 + n / kPerAddress)});
  }

  static std::optional<boost::asio::ip::tcp::socket> connect(boost::asio::io_context& io,
                                                             const IpAddress& from) {
    namespace asio = boost::asio;
    asio::ip::tcp::socket socket(io);
    boost::system::error_code error;
    socket.open(asio::ip::tcp::v4(), error);
    if (!error) socket.bind({to_asio(from), 0}, error);
    if (!error) socket.connect({asio::ip::address_v4::loopback(), 4443}, error);
    if (error) return std::nullopt;
    return socket;
  }

  // Each tries once in turn, and those that were turned away then try again until they leave.
  void hold_after_login(int thread, const RelayProcess& relay, std::stop_token stop) {
    boost::asio::io_context io;
    std::list<test::Holdout> held;
    std::vector<int> waiting;
    const auto attempt = [&](int n) {
      auto socket = connect(io, address_of(n));
      if (!socket) return false;
      test::Holdout& client = held.emplace_back(*std::move(socket));
      if (client.log_in(relay.new_client().secret_key) && hold(client)) return ++holding_, true;
      held.pop_back();
      return false;
    };
    for (int n = thread; n < kAddresses * kPerAddress && !stop.stop_requested(); n += kThreads) {
      if (!attempt(n)) waiting.push_back(n);
      ++tried_;
    }
    while (!stop.stop_requested()) {
      std::this_thread::sleep_for(kComeBack);
      std::erase_if(waiting, [&](int n) { return !stop.stop_requested() && attempt(n); });
    }
  }

  static bool hold(test::Holdout& client) {
    constexpr int kMessages = 24;
    constexpr std::size_t kKeptBack = 16;
    const Bytes flood = test::full_message(p2p::relay::Packet{client.id(), Bytes(kPacketSize)});
    for (int m = 0; m < kMessages; ++m) {
      if (!client.send_message(flood)) return false;
    }
    return client.start_message(p2p::relay::kLargestMessage, p2p::relay::kLargestMessage / 2) &&
           client.send_record_but(kKeptBack);
  }

  void hold_in_handshake(int thread, const Bytes& hello, std::stop_token stop) {
    Runtime runtime;
    JobSet jobs;
    runtime.call([&] {
      for (int n = thread; n < kAddresses * kPerAddress; n += kThreads) {
        jobs.spawn(hammer(address_of(n), hello));
      }
    });
    while (!stop.stop_requested()) std::this_thread::sleep_for(100ms);
    runtime.call([&] { jobs = {}; });
  }

  Task<> hammer(IpAddress from, const Bytes& hello) {
    namespace asio = boost::asio;
    bool counted = false;
    for (;; co_await sleep_for(kComeBack)) {
      auto socket = connect(current_io_context(), from);
      if (!socket) continue;
      const p2p::relay::Completion sent(nullptr);
      asio::async_write(*socket, asio::buffer(hello), sent.handler());
      ++holding_;
      (void)co_await sent.wait();
      std::array<std::uint8_t, 64> answer{};
      const p2p::relay::Completion hung_up(nullptr);
      socket->async_read_some(asio::buffer(answer), hung_up.handler());
      (void)co_await hung_up.wait();
      --holding_;
      if (!std::exchange(counted, true)) ++tried_;
    }
  }

  std::atomic<int> tried_ = 0;
  std::atomic<int> holding_ = 0;
  std::vector<std::jthread> threads_;
};

// An honest pair that sends itself a packet whenever asked, and times the round trips.
class HonestPair {
 public:
  explicit HonestPair(const RelayProcess& relay) : receiver_(relay.new_client()) {
    receiving_.add(receiver_, {.on_packet = [this](const proto::EndpointId&, ByteView bytes) {
                     Instant sent;
                     std::memcpy(&sent, bytes.data(), sizeof(sent));
                     const std::scoped_lock lock(mutex_);
                     round_trips_.push_back((Clock::now() - sent) / 1.0ms);
                   }});
    sender_ = &sending_.add(relay.new_client());
  }

  void send() {
    sending_.run([this] {
      const Instant now = Clock::now();
      Bytes packet(kPacketSize);
      std::memcpy(packet.data(), &now, sizeof(now));
      sender_->send(receiver_.secret_key.id(), packet);
    });
    ++sent_;
  }

  double delivered_percent() {
    const std::scoped_lock lock(mutex_);
    return 100.0 * static_cast<double>(round_trips_.size()) / sent_;
  }
  double median_ms() {
    const std::scoped_lock lock(mutex_);
    return round_trips_.empty() ? 0 : percentile(round_trips_, 50);
  }

 private:
  RelayClient::Options receiver_;
  Clients receiving_;
  Clients sending_;
  RelayClient* sender_ = nullptr;
  int sent_ = 0;
  std::mutex mutex_;
  std::vector<double> round_trips_;
};

// Goal: under 640 MiB at the peak and alive, serving an honest pair meanwhile; under 160 MiB 15 s
// after they left. The argument is 1 for strangers who have logged in, 0 or 2 for those in the
// handshake. A limit on the relay's address space keeps a relay that fails from taking the
// machine's memory; at it, a relay that does not bound what it holds dies.
// In the handshake, they send 16 MiB of it, or stop short of the 20 KiB that the relay reads.
void worst_case_clients(benchmark::State& state) {
  const bool logged_in = state.range() == 1;
  Bytes hello;
  if (state.range() == 0) hello = test::huge_client_hello(1024);
  if (state.range() == 2) hello = test::huge_client_hello(2), hello.resize((20 << 10) - 1);
  state.SetLabel(logged_in ? "after login" : fmt::format("{} bytes of a handshake", hello.size()));
  constexpr rlim_t kMostMapped = rlim_t{1} << 30;
  open_files_in_full();
  const RelayProcess relay(std::vector<std::string>{});
  const rlimit room{kMostMapped, RLIM_INFINITY};
  prlimit(relay.pid(), RLIMIT_AS, &room, nullptr);
  HonestPair honest(relay);
  double peak = 0;
  int most_holding = 0;
  for (auto _ : state) {
    Holders holders(logged_in, relay, hello);
    const auto watch = [&] {
      peak = std::max(peak, relay.resident_megabytes());
      most_holding = std::max(most_holding, holders.holding());
      honest.send();
      std::this_thread::sleep_for(100ms);
    };
    while (!holders.all_tried() && relay.resident_megabytes() > 0) watch();
    // Until those who come back have stopped getting in, for 5 s, or for 30 s at most.
    constexpr int kSettled = 50;
    constexpr int kLongest = 300;
    for (int still = 0, last = 0, n = 0; still < kSettled && n < kLongest; ++still, ++n) {
      watch();
      if (holders.holding() > std::exchange(last, holders.holding())) still = 0;
    }
    holders.leave();
  }
  state.counters["most_holding"] = most_holding;
  state.counters["peak_MB"] = peak;
  state.counters["honest_delivered_percent"] = honest.delivered_percent();
  state.counters["honest_round_trip_median_ms"] = honest.median_ms();
  std::this_thread::sleep_for(15s);
  state.counters["after_15s_MB"] = relay.resident_megabytes();
  state.counters["alive"] = relay.resident_megabytes() > 0 ? 1 : 0;
}
BENCHMARK(worst_case_clients)->Arg(0)->Arg(2)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The pages of memory that all of the machine's TCP buffers take now, at both ends of each
// connection: the system counts them for every network namespace together.
long tcp_memory_pages() {
  std::ifstream sockstat("/proc/net/sockstat");
  for (std::string word; sockstat >> word;) {
    if (word != "TCP:") continue;
    for (std::string field; sockstat >> field;) {
      long value = 0;
      sockstat >> value;
      if (field == "mem") return value;
    }
  }
  return -1;
}

// Floods its own id from `from` as fast as the relay reads, and never reads.
// In messages as large as may be, of packets of `payload` bytes.
Task<> flood_from(IpAddress from, const RelayProcess& relay, Strangers& strangers,
                  std::size_t payload) {
  auto client = co_await log_in_patiently(from, relay);
  ++strangers.done;
  if (!client) co_return;
  ++strangers.in;
  const Bytes message = test::full_message(p2p::relay::Packet{client->id, Bytes(payload)});
  for (;;) {
    const Result<> written = co_await client->socket.write(message);
    if (!written) co_return;
  }
}

// A sends B 500 packets of 1 KB a second for 10 s, and B sends each back at once.
class EchoPair {
 public:
  static constexpr int kPackets = 5000;
  static constexpr auto kInterval = 2ms;

  explicit EchoPair(const RelayProcess& relay) : a_(relay.new_client()), b_(relay.new_client()) {
    echo_ = &echoing_.add(b_, {.on_packet = [this](const proto::EndpointId& from, ByteView bytes) {
                            echo_.load()->send(from, bytes);
                          }});
    sender_ = &sending_.add(a_, {.on_packet = [this](const proto::EndpointId&, ByteView bytes) {
                              Instant sent;
                              std::memcpy(&sent, bytes.data(), sizeof(sent));
                              const std::scoped_lock lock(mutex_);
                              round_trips_.push_back((Clock::now() - sent) / 1.0ms);
                            }});
  }

  void stream() {
    Instant next = Clock::now();
    for (int n = 0; n < kPackets; ++n, next += kInterval) {
      std::this_thread::sleep_until(next);
      sending_.run([this] {
        const Instant now = Clock::now();
        Bytes packet(1000);
        std::memcpy(packet.data(), &now, sizeof(now));
        sender_->send(b_.secret_key.id(), packet);
      });
    }
  }

  std::vector<double> round_trips() {
    const std::scoped_lock lock(mutex_);
    return round_trips_;
  }

 private:
  RelayClient::Options a_;
  RelayClient::Options b_;
  Clients echoing_;
  Clients sending_;
  std::atomic<RelayClient*> echo_ = nullptr;
  RelayClient* sender_ = nullptr;
  std::mutex mutex_;
  std::vector<double> round_trips_;
};

// The same pair as raw clients of the protocol, its two ends each on an address of its own, so that
// they take the turns of two networks. Until it streams, each end pings now and then, as a client
// does, so that the relay keeps it.
class EchoPairApart {
 public:
  explicit EchoPairApart(const RelayProcess& relay) {
    a_.emplace(runtime_.block_on(log_in_patiently(IpAddress::v4({127, 0, 0, 50}), relay)).value());
    b_.emplace(runtime_.block_on(log_in_patiently(IpAddress::v4({127, 0, 0, 51}), relay)).value());
    runtime_.call([this] {
      jobs_.spawn(send_steadily());
      jobs_.spawn(time_round_trips());
      jobs_.spawn(echo());
    });
  }

  ~EchoPairApart() {
    runtime_.call([this] {
      jobs_ = {};
      a_.reset();
      b_.reset();
    });
  }

  void stream() {
    streaming_ = true;
    while (!sent_all_) std::this_thread::sleep_for(10ms);
  }

  std::vector<double> round_trips() {
    const std::scoped_lock lock(mutex_);
    return round_trips_;
  }

 private:
  static constexpr auto kPingInterval = 10s;

  Task<Result<>> ping_until_streaming(WebSocket& socket) {
    Instant next_ping = Clock::now() + kPingInterval;
    while (!streaming_) {
      co_await sleep_for(10ms);
      if (Clock::now() < next_ping) continue;
      next_ping += kPingInterval;
      Bytes ping = encode(p2p::relay::Ping());
      const Result<> pinged = co_await socket.write(std::move(ping));
      if (!pinged) co_return pinged;
    }
    co_return Result<>();
  }

  Task<> send_steadily() {
    const Result<> kept = co_await ping_until_streaming(a_->socket);
    if (!kept) co_return;
    Instant next = Clock::now();
    for (int n = 0; n < EchoPair::kPackets; ++n, next += EchoPair::kInterval) {
      co_await sleep_until(next);
      Bytes payload(1000);
      const Instant now = Clock::now();
      std::memcpy(payload.data(), &now, sizeof(now));
      Bytes message = encode(p2p::relay::Packet{b_->id, payload});
      const Result<> sent = co_await a_->socket.write(std::move(message));
      if (!sent) break;
    }
    sent_all_ = true;
  }

  Task<> time_round_trips() {
    for (;;) {
      const auto frames = co_await a_->socket.read();
      if (!frames) co_return;
      for (const p2p::relay::Frame& frame : *frames) {
        const auto* packet = std::get_if<p2p::relay::Packet>(&frame);
        if (packet == nullptr || packet->payload.size() < sizeof(Instant)) continue;
        Instant sent;
        std::memcpy(&sent, packet->payload.data(), sizeof(sent));
        const std::scoped_lock lock(mutex_);
        round_trips_.push_back((Clock::now() - sent) / 1.0ms);
      }
    }
  }

  Task<> echo() {
    const Result<> kept = co_await ping_until_streaming(b_->socket);
    if (!kept) co_return;
    for (;;) {
      const auto frames = co_await b_->socket.read();
      if (!frames) co_return;
      std::vector<Bytes> echoes;
      for (const p2p::relay::Frame& frame : *frames) {
        const auto* packet = std::get_if<p2p::relay::Packet>(&frame);
        if (packet != nullptr)
          echoes.push_back(encode(p2p::relay::Packet{a_->id, packet->payload}));
      }
      for (Bytes& message : echoes) {
        const Result<> sent = co_await b_->socket.write(std::move(message));
        if (!sent) co_return;
      }
    }
  }

  Runtime runtime_{"pair"};
  JobSet jobs_;
  std::optional<LoggedIn> a_;
  std::optional<LoggedIn> b_;
  std::atomic<bool> streaming_ = false;
  std::atomic<bool> sent_all_ = false;
  std::mutex mutex_;
  std::vector<double> round_trips_;
};

// Goal: an honest pair's round trip in milliseconds, not seconds. 5,000 strangers from 40
// addresses (125 each, within the default limits) flood their own ids as fast as the relay reads
// them and never read, while an honest pair, from another address or from two, echoes a steady
// stream. The flood's packets have `kPayload` bytes: with one, a message holds thousands, and
// costs the relay far more than its bytes.
template <class Pair, std::size_t kPayload>
void honest_pair_among_flooders(benchmark::State& state) {
  constexpr int kAddresses = 40;
  constexpr int kFlooders = 5000;
  constexpr int kThreads = 4;
  open_files_in_full();
  const RelayProcess relay(std::vector<std::string>{});
  Pair pair(relay);
  std::vector<std::unique_ptr<Strangers>> threads;
  for (int t = 0; t < kThreads; ++t) threads.push_back(std::make_unique<Strangers>());
  for (int n = 0; n < kFlooders; ++n) {
    Strangers& strangers = *threads[n % kThreads];
    const auto from = IpAddress::v4({127, 0, 0, static_cast<std::uint8_t>(2 + n % kAddresses)});
    strangers.runtime.post(
        [&, from] { strangers.jobs.spawn(flood_from(from, relay, strangers, kPayload)); });
  }
  while (total(threads, &Strangers::done) < kFlooders) std::this_thread::sleep_for(100ms);
  double peak_mb = 0;
  long peak_tcp_pages = 0;
  for (auto _ : state) {
    std::jthread watch([&](std::stop_token stop) {
      while (!stop.stop_requested()) {
        peak_mb = std::max(peak_mb, relay.resident_megabytes());
        peak_tcp_pages = std::max(peak_tcp_pages, tcp_memory_pages());
        std::this_thread::sleep_for(100ms);
      }
    });
    pair.stream();
    // What is still under way comes back, or is lost.
    for (int n = 0; n < 300 && pair.round_trips().size() < EchoPair::kPackets; ++n) {
      std::this_thread::sleep_for(100ms);
    }
  }
  const std::vector<double> round_trips = pair.round_trips();
  state.counters["flooders_in"] = total(threads, &Strangers::in);
  state.counters["round_trip_median_ms"] = round_trips.empty() ? 0 : percentile(round_trips, 50);
  state.counters["round_trip_p99_ms"] = round_trips.empty() ? 0 : percentile(round_trips, 99);
  state.counters["lost"] = EchoPair::kPackets - static_cast<double>(round_trips.size());
  state.counters["relay_peak_MB"] = peak_mb;
  state.counters["machine_tcp_peak_pages"] = static_cast<double>(peak_tcp_pages);
  for (const auto& strangers : threads) strangers->runtime.call([&] { strangers->leave(); });
}
BENCHMARK_TEMPLATE(honest_pair_among_flooders, EchoPair, kPacketSize)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(honest_pair_among_flooders, EchoPairApart, kPacketSize)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(honest_pair_among_flooders, EchoPairApart, 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Goal: at least 90 %. A sends B 500 packets of 1 KB a second, while strangers flood B as fast as
// they can; what share of A's packets reaches B.
void share_under_flood(benchmark::State& state) {
  constexpr int kFlooders = 4;
  constexpr auto kSpacing = 2ms;
  const RelayProcess relay;
  const RelayClient::Options receiver = relay.new_client();
  const RelayClient::Options honest = relay.new_client();
  std::atomic<std::size_t> received = 0;
  Clients receiving;
  Clients sending;
  receiving.add(receiver, {.on_packet = [&](const proto::EndpointId& from, ByteView) {
                  if (from == honest.secret_key.id()) ++received;
                }});
  RelayClient& sender = sending.add(honest);

  Strangers strangers;
  const Bytes flood =
      test::full_message(p2p::relay::Packet{receiver.secret_key.id(), Bytes(kPacketSize)});
  for (int n = 0; n < kFlooders; ++n) {
    strangers.runtime.call([&] { strangers.jobs.spawn(flood_forever(relay, flood)); });
  }
  std::this_thread::sleep_for(500ms);

  std::size_t sent = 0;
  const Bytes packet(1000);
  const Seconds busy_before = relay.processor_time();
  for (auto _ : state) {
    for (Instant next = Clock::now(), end = next + 1s; next < end; next += kSpacing) {
      std::this_thread::sleep_until(next);
      sending.run([&] { sender.send(receiver.secret_key.id(), packet); });
      ++sent;
    }
  }
  std::this_thread::sleep_for(200ms);
  state.counters["delivered_percent"] = 100.0 * static_cast<double>(received) / sent;
  state.counters["relay_core_percent"] =
      100 * ((relay.processor_time() - busy_before) / 1s) / state.iterations();
}
BENCHMARK(share_under_flood)->Iterations(5)->Unit(benchmark::kSecond);

// Reads at `bytes_per_second`, pinging as a client does, and keeps the numbers of `honest`'s
// packets in `numbers`.
Task<> read_slowly(WebSocket& socket, double bytes_per_second, const proto::EndpointId& honest,
                   std::vector<std::uint32_t>& numbers) {
  const Instant start = Clock::now();
  double read = 0;
  for (;;) {
    const auto frames = co_await socket.read();
    if (!frames) co_return;
    for (const p2p::relay::Frame& frame : *frames) {
      const auto* packet = std::get_if<p2p::relay::Packet>(&frame);
      if (packet == nullptr) continue;
      read += static_cast<double>(packet->payload.size());
      if (packet->peer != honest) continue;
      std::uint32_t number = 0;
      std::memcpy(&number, packet->payload.data(), sizeof(number));
      numbers.push_back(number);
    }
    co_await sleep_until(start +
                         std::chrono::duration_cast<Duration>(Seconds(read / bytes_per_second)));
  }
}

// A full message from each connection in turn, `bytes_per_second` in all.
Task<> flood_in_turn(std::list<WebSocket>& connections, const Bytes& message,
                     double bytes_per_second) {
  const auto spacing = std::chrono::duration_cast<Duration>(
      Seconds(static_cast<double>(message.size()) / bytes_per_second));
  Instant next = Clock::now();
  for (;;) {
    for (WebSocket& connection : connections) {
      co_await sleep_until(next);
      next += spacing;
      (void)co_await connection.write(message);
    }
  }
}

// Goal: at least 90 % whatever the argument. B reads 2 MB/s; A sends B 500 packets of 1 KB a
// second, while strangers send B 8 MB/s of the largest packets from one address, spread over as
// many ids as the argument; what share of A's packets reaches B, once B's buffers are full.
void share_against_many_ids(benchmark::State& state) {
  constexpr double kReadRate = 2e6;
  constexpr double kFloodRate = 8e6;
  constexpr auto kSpacing = 2ms;
  const auto ids = static_cast<int>(state.range());
  open_files_in_full();
  const RelayProcess relay({"--max-per-address", "10000", "--arrival-burst", "10000"});
  const RelayClient::Options honest = relay.new_client();
  Clients sending;
  RelayClient& sender = sending.add(honest);

  Strangers receiving;
  std::vector<std::uint32_t> numbers;
  auto reader = receiving.runtime.block_on(log_in_from(IpAddress::v4({127, 0, 0, 1}), relay));
  if (!reader) throw std::runtime_error("B cannot log in");
  const proto::EndpointId receiver = reader->id;
  receiving.runtime.call([&] {
    WebSocket& socket = receiving.connections.emplace_back(std::move(reader->socket));
    receiving.jobs.spawn(read_slowly(socket, kReadRate, honest.secret_key.id(), numbers));
    receiving.jobs.spawn(receiving.ping_every_10s());
  });

  Strangers flooding;
  for (int n = 0; n < ids; ++n) {
    auto client = flooding.runtime.block_on(log_in_from(IpAddress::v4({127, 0, 0, 2}), relay));
    if (!client) throw std::runtime_error("a stranger cannot log in");
    flooding.runtime.call([&] { flooding.connections.push_back(std::move(client->socket)); });
  }
  const Bytes flood =
      test::full_message(p2p::relay::Packet{receiver, Bytes(p2p::relay::kLargestPacket)});
  flooding.runtime.call(
      [&] { flooding.jobs.spawn(flood_in_turn(flooding.connections, flood, kFloodRate)); });

  std::uint32_t sent = 0;
  const auto send_for = [&](Duration duration) {
    for (Instant next = Clock::now(), end = next + duration; next < end; next += kSpacing) {
      std::this_thread::sleep_until(next);
      Bytes packet(1000);
      std::memcpy(packet.data(), &sent, sizeof(sent));
      sending.run([&] { sender.send(receiver, packet); });
      ++sent;
    }
  };
  send_for(2s);
  const std::uint32_t first = sent;
  const Seconds busy_before = relay.processor_time();
  for (auto _ : state) send_for(5s);
  const std::uint32_t last = sent;
  state.counters["relay_core_percent"] =
      100 * ((relay.processor_time() - busy_before) / 5s) / static_cast<double>(state.iterations());
  // So that the last of the counted ones are not the newest in B's queue.
  send_for(1s);
  const auto delivered = receiving.runtime.call([&] {
    return std::ranges::count_if(numbers, [&](std::uint32_t n) { return n >= first && n < last; });
  });
  state.counters["delivered_percent"] = 100.0 * static_cast<double>(delivered) / (last - first);
}
BENCHMARK(share_against_many_ids)
    ->Arg(1)
    ->Arg(2)
    ->Arg(10)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

Task<> send_until(WebSocket& socket, const Bytes& message, Instant end, std::size_t& sent) {
  while (Clock::now() < end) {
    const Result<> written = co_await socket.write(message);
    if (!written) break;
    sent += message.size();
  }
}

Task<> drain(WebSocket& socket) {
  for (;;) {
    const auto frames = co_await socket.read();
    if (!frames) break;
  }
}

Task<> send_and_drain(const RelayProcess& relay, bool pings, std::size_t& sent, Seconds& busy) {
  auto client = co_await log_in_from(IpAddress::v4({127, 0, 0, 1}), relay);
  if (!client) co_return;
  const Bytes message =
      pings ? test::full_message(p2p::relay::Ping{})
            : test::full_message(p2p::relay::Packet{client->id, Bytes(kPacketSize)});
  const Seconds busy_before = relay.processor_time();
  co_await race(send_until(client->socket, message, Clock::now() + 3s, sent),
                drain(client->socket));
  busy += relay.processor_time() - busy_before;
}

// Goal: Pings cost no more per byte than packets. One client sends full messages of one kind for
// 3 s, as fast as it may, and reads what comes back.
void cost_per_byte(benchmark::State& state) {
  const bool pings = state.range() == 1;
  state.SetLabel(pings ? "pings" : "packets to itself");
  const RelayProcess relay;
  Strangers strangers;
  std::size_t sent = 0;
  Seconds busy{};
  for (auto _ : state) strangers.runtime.block_on(send_and_drain(relay, pings, sent, busy));
  state.counters["relay_ns_per_byte"] = busy / 1ns / static_cast<double>(sent);
  state.counters["MB_per_s"] = static_cast<double>(sent) / 1e6 / (3.0 * state.iterations());
}
BENCHMARK(cost_per_byte)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmorak::relay
