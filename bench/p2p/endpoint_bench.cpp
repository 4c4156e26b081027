// Two endpoints on loopback, each on a thread of its own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>

#include "base/race.h"
#include "p2p/bad_link.h"
#include "p2p/echo.h"

namespace velmorak::p2p {
namespace {

using Seconds = std::chrono::duration<double>;
using test::LinkConditions;

constexpr std::size_t kDatagramSize = 1100;
constexpr std::size_t kKeyFrameSize = 200'000;
// As much as the host lets wait in the send buffer.
constexpr std::size_t kAllowance = 24'576;

struct Usage {
  Seconds processor_time;
  long wake_ups;
};

struct Side {
  ~Side() {
    runtime.call([this] {
      job.cancel();
      connection.reset();
      endpoint.reset();
    });
  }

  Usage usage() {
    return runtime.call([] {
      rusage used;
      getrusage(RUSAGE_THREAD, &used);
      const auto seconds = [](timeval time) { return Seconds(time.tv_sec + time.tv_usec / 1e6); };
      return Usage{seconds(used.ru_utime) + seconds(used.ru_stime), used.ru_nvcsw};
    });
  }

  Runtime runtime;
  std::optional<Endpoint> endpoint;
  std::optional<Connection> connection;
  Job job;
};

Task<> accept_for(Side& side) {
  const auto accepted = co_await test::accept_next(*side.endpoint);
  side.connection = accepted.value();
}

// The host sends and the viewer receives, through a link of the given conditions if there are any.
struct Pair {
  explicit Pair(std::optional<LinkConditions> conditions = {}) {
    host.runtime.call([&] { host.endpoint = test::bind_endpoint(test::loopback_options(1)); });
    viewer.runtime.call([&] { viewer.endpoint = test::bind_endpoint(test::loopback_options(2)); });
    ticket = host.runtime.call([&] { return host.endpoint->addr(); });
    if (!conditions) return;
    network.call([&] { link.emplace(*ticket.direct.begin(), *conditions); });
    ticket.direct = {link->address()};
  }

  ~Pair() {
    network.call([this] { link.reset(); });
  }

  void connect() {
    host.job = host.runtime.spawn(accept_for(host));
    auto dialed = viewer.runtime.block_on(viewer.endpoint->connect(ticket, test::kTestAlpn));
    viewer.runtime.call([&] { viewer.connection = std::move(dialed).value(); });
  }

  Side host;
  Side viewer;
  proto::EndpointAddr ticket;
  Runtime network;
  std::optional<test::BadLink> link;
};

// When a frame was ready, and when the last of its datagrams that did arrive has arrived.
struct Frame {
  Instant ready;
  std::size_t datagrams;
  Instant arrived{};
  // Each datagram counts once, though a lossy path may carry it twice.
  std::size_t received = 0;
  std::vector<bool> seen = std::vector<bool>(datagrams);
};

Task<> send_frames(Connection connection, const std::vector<Frame>& frames) {
  const std::size_t capacity = connection.datagram_send_space();
  for (std::size_t index = 0; index < frames.size(); ++index) {
    co_await sleep_until(frames[index].ready);
    for (std::size_t sent = 0; sent < frames[index].datagrams; ++sent) {
      co_await connection.wait_for_datagram_send_space(capacity - kAllowance);
      Bytes datagram(kDatagramSize);
      std::memcpy(datagram.data(), &index, sizeof index);
      std::memcpy(datagram.data() + sizeof index, &sent, sizeof sent);
      co_await connection.send_datagram(std::move(datagram));
    }
  }
  co_await connection.wait_for_datagram_send_space(capacity);
}

Task<> receive_frames(Connection connection, std::vector<Frame>& frames) {
  for (;;) {
    const auto datagram = co_await connection.read_datagram();
    if (!datagram) co_return;
    std::size_t index = 0;
    std::size_t number = 0;
    std::memcpy(&index, datagram->data(), sizeof index);
    std::memcpy(&number, datagram->data() + sizeof index, sizeof number);
    Frame& frame = frames[index];
    if (frame.seen[number]) continue;
    frame.seen[number] = true;
    frame.arrived = Clock::now();
    ++frame.received;
  }
}

void play(Pair& pair, std::vector<Frame>& frames) {
  const Job receiving = pair.viewer.runtime.spawn(receive_frames(*pair.viewer.connection, frames));
  pair.host.runtime.block_on(send_frames(*pair.host.connection, frames));
  std::this_thread::sleep_for(300ms);
}

// 60 frames a second, and a key frame every two seconds on top of the rate.
std::vector<Frame> video(double megabits_per_second, std::chrono::seconds length) {
  const auto frame_size = static_cast<std::size_t>(megabits_per_second * 1e6 / 8 / 60);
  const Instant start = Clock::now();
  std::vector<Frame> frames;
  for (int i = 0; i < length.count() * 60; ++i) {
    const std::size_t size = i % 120 == 0 ? kKeyFrameSize : frame_size;
    frames.push_back({start + Duration(1s) * i / 60, size / kDatagramSize + 1});
  }
  return frames;
}

void report(benchmark::State& state, const std::vector<Frame>& frames) {
  std::vector<double> delays;
  double sent = 0;
  double received = 0;
  for (const Frame& frame : frames) {
    if (frame.received > 0) delays.push_back(Seconds(frame.arrived - frame.ready).count() * 1e3);
    sent += frame.datagrams;
    received += frame.received;
  }
  std::ranges::sort(delays);
  state.counters["median_ms"] = delays[delays.size() / 2];
  state.counters["p95_ms"] = delays[delays.size() * 95 / 100];
  state.counters["worst_ms"] = delays.back();
  state.counters["lost_%"] = 100 * (1 - received / sent);
}

void connection_with_retry(benchmark::State& state) {
  Pair pair;
  for (auto _ : state) pair.connect();
}
BENCHMARK(connection_with_retry)->UseRealTime()->Unit(benchmark::kMillisecond);

void datagram_throughput(benchmark::State& state) {
  for (auto _ : state) {
    Pair pair;
    pair.connect();
    std::vector<Frame> all_at_once{{Clock::now(), 400'000}};
    play(pair, all_at_once);
    const Frame& all = all_at_once.front();
    state.counters["Mbit/s"] =
        all.received * kDatagramSize * 8 / Seconds(all.arrived - all.ready).count() / 1e6;
  }
}
BENCHMARK(datagram_throughput)->Iterations(1)->Unit(benchmark::kSecond);

void processor_time_at_40_megabits(benchmark::State& state) {
  for (auto _ : state) {
    Pair pair;
    pair.connect();
    std::vector<Frame> frames = video(40, 6s);
    play(pair, frames);
    state.counters["host_%"] = 100 * (pair.host.usage().processor_time / 6s);
    state.counters["viewer_%"] = 100 * (pair.viewer.usage().processor_time / 6s);
    report(state, frames);
  }
}
BENCHMARK(processor_time_at_40_megabits)->Iterations(1)->Unit(benchmark::kSecond);

void idle_connection(benchmark::State& state) {
  for (auto _ : state) {
    Pair pair;
    pair.connect();
    std::this_thread::sleep_for(2s);
    const Usage before = pair.host.usage();
    std::this_thread::sleep_for(10s);
    state.counters["wake_ups/s"] = (pair.host.usage().wake_ups - before.wake_ups) / 10.0;
  }
}
BENCHMARK(idle_connection)->Iterations(1)->Unit(benchmark::kSecond);

constexpr LinkConditions kLan{.delay = 500us, .bits_per_second = 1e9, .queue_bytes = 500'000};
constexpr LinkConditions kFibre{.delay = 15ms, .bits_per_second = 100e6, .queue_bytes = 500'000};
constexpr LinkConditions kLossy{
    .loss = 0.01, .delay = 15ms, .bits_per_second = 100e6, .queue_bytes = 500'000};
constexpr LinkConditions kShallow{.delay = 15ms, .bits_per_second = 20e6, .queue_bytes = 75'000};

// A screen that is still, but for a cursor, between its key frames.
void key_frame_after_quiet(benchmark::State& state, LinkConditions conditions) {
  for (auto _ : state) {
    Pair pair(conditions);
    pair.connect();
    std::vector<Frame> frames = video(0, 16s);
    play(pair, frames);
    std::erase_if(frames, [](const Frame& frame) { return frame.datagrams == 1; });
    report(state, frames);
  }
}
BENCHMARK_CAPTURE(key_frame_after_quiet, lan, kLan)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(key_frame_after_quiet, fibre, kFibre)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(key_frame_after_quiet, lossy, kLossy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(key_frame_after_quiet, shallow, kShallow)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void video_at_15_megabits(benchmark::State& state, LinkConditions conditions) {
  for (auto _ : state) {
    Pair pair(conditions);
    pair.connect();
    std::vector<Frame> frames = video(15, 16s);
    play(pair, frames);
    report(state, frames);
  }
}
BENCHMARK_CAPTURE(video_at_15_megabits, lan, kLan)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(video_at_15_megabits, fibre, kFibre)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(video_at_15_megabits, lossy, kLossy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(video_at_15_megabits, shallow, kShallow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmorak::p2p
