// How quickly a connection through two home NATs changes its path.

#include <benchmark/benchmark.h>

#include "p2p/linux/world.h"

namespace velmorak::p2p {
namespace {

using test::Node;
using test::wait_until;
using test::World;

// A goal is for every time, so the slowest is reported beside the mean.
void time_step(benchmark::State& state, auto step, Duration& slowest) {
  const Instant start = Clock::now();
  if (!step()) state.SkipWithError("the path did not change");
  const Duration took = Clock::now() - start;
  state.SetIterationTime(std::chrono::duration<double>(took).count());
  slowest = std::max(slowest, took);
  state.counters["slowest_ms"] = slowest / 1.0ms;
}

bool dial_and_go_direct(Node& viewer, Node& host, const proto::EndpointAddr& ticket) {
  return viewer.dial(ticket) && wait_until([&] { return viewer.is_direct() && host.is_direct(); });
}

// From binding the viewer's endpoint, so with its relay connection and its address discovery.
void time_to_direct(benchmark::State& state) {
  Duration slowest{};
  for (auto _ : state) {
    World world;
    Node host(world, world.add_site(World::Router::HomeNat), 1);
    const auto& machine = world.add_site(World::Router::HomeNat);
    const proto::EndpointAddr ticket = host.serve();
    std::optional<Node> viewer;
    time_step(
        state, [&] { return dial_and_go_direct(viewer.emplace(world, machine, 2), host, ticket); },
        slowest);
  }
}
BENCHMARK(time_to_direct)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the cut of the direct path in mid-stream until data has been echoed through the relay.
void time_back_on_the_relay(benchmark::State& state) {
  Duration slowest{};
  for (auto _ : state) {
    World world;
    Node host(world, world.add_site(World::Router::HomeNat), 1);
    Node viewer(world, world.add_site(World::Router::HomeNat), 2);
    if (!dial_and_go_direct(viewer, host, host.serve())) return state.SkipWithError("not direct");
    viewer.start_streaming();
    world.cut_udp_between_sites(true);
    time_step(
        state, [&] { return viewer.is_echoed(1000) && viewer.is_relayed(); }, slowest);
  }
}
BENCHMARK(time_back_on_the_relay)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmorak::p2p
