// How soon velmorak-host can be reached after its start, and what it costs while nobody is
// connected. The aims: at most 300 ms, at most 50 MB resident, and no measurable processor time.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <ctime>
#include <stdexcept>

#include "base/clock.h"
#include "resident.h"
#include "support/host_pc.h"

namespace velmorak::host {
namespace {

using test::HostPc;

std::chrono::duration<double> processor_time(int process) {
  clockid_t clock{};
  timespec used{};
  clock_getcpuclockid(process, &clock);
  clock_gettime(clock, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The first round is a first run, which also creates the host's identity.
void start_to_listening(benchmark::State& state) {
  const HostPc pc;
  Duration slowest{};
  for (auto _ : state) {
    const Instant start = Clock::now();
    const test::ChildProcess host(pc.command({"--background"}));
    if (!host.wait_for_text("listening")) throw std::runtime_error(host.errors());
    const Duration took = Clock::now() - start;
    slowest = std::max(slowest, took);
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  state.counters["slowest_ms"] = std::chrono::duration<double, std::milli>(slowest).count();
}
BENCHMARK(start_to_listening)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// With 1, the user has seen the onboarding and closed it, so fonts and pictures have been loaded.
void idle(benchmark::State& state) {
  constexpr auto kWatched = 10s;
  HostPc pc;
  if (state.range() == 0) {
    pc.start();
  } else {
    pc.start({});
    pc.click(HostPc::Button::Close);
  }
  // The advertisement is announced a few times before it falls silent.
  std::this_thread::sleep_for(5s);

  const int process = pc.process().pid();
  const auto before = processor_time(process);
  for (auto _ : state) std::this_thread::sleep_for(kWatched);
  state.counters["cpu_percent"] = 100 * (processor_time(process) - before) / kWatched;
  state.counters["resident_MB"] = resident_megabytes(process);
}
BENCHMARK(idle)
    ->ArgName("window_was_open")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmorak::host
