// Measures velmorak-relay, as a process of its own, with real clients on loopback.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <list>

#include "base/log.h"
#include "p2p/relay/frame.h"
#include "support/child_process.h"
#include "support/paths.h"
#include "support/relay_user.h"
#include "support/temp_folder.h"

namespace velmorak::relay {
namespace {

using p2p::RelayClient;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kPacketSize = 1200;

class RelayProcess {
 public:
  RelayProcess() {
    start_log({});
    const auto [chain, key] = authority_.issue();
    test::set_file_contents(folder_ / "cert", chain);
    test::set_file_contents(folder_ / "key", key);
    process_.emplace(
        test::Command{{test::program_path("velmorak-relay"), "--listen", "127.0.0.1:4443", "--cert",
                       folder_ / "cert", "--key", folder_ / "key", "--max-per-address", "10000"}});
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

// Goal: 5,000 in 500 MB. They stay long enough for each to ping.
void idle_endpoints(benchmark::State& state) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  const RelayProcess relay;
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

}  // namespace
}  // namespace velmorak::relay
