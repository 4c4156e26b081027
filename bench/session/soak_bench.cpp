// Whether memory, threads and handles stay flat in the host, the viewer and the viewer's browser
// over a long session and many short ones. It needs no quiet machine.
//
// SOAK_MINUTES (30) and SOAK_RECONNECTS (200) set the lengths.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "footprint.h"
#include "live_session.h"

namespace velmorak::test {
namespace {

constexpr int kRows = 20;
// Caches and heaps have found their size by the end of this row.
constexpr int kWarmRow = kRows / 4;

double setting(const char* name, double full_length) {
  const char* const text = std::getenv(name);
  return text ? std::stod(text) : full_length;
}

// Prints a row after each step, and reports the growth since the warm-up. A step returns a remark.
void soak(benchmark::State& state, const LiveSession& session, auto step) {
  constexpr std::array kNames = {"host", "viewer", "browser"};
  const int host = session.host.process().pid();
  const int viewer = session.viewer.process().pid();
  std::array<Footprint, kNames.size()> warm, now;

  for (const char* name : kNames) fmt::print("{:>11}, MB threads handles", name);
  fmt::print("\n");
  for (auto _ : state) {
    for (int row = 1; row <= kRows; ++row) {
      const std::string remark = step(row);
      now = {footprint_of({host}), footprint_of({viewer}), footprint_of(descendants_of(viewer))};
      if (row == kWarmRow) warm = now;
      for (const auto [megabytes, threads, handles] : now) {
        fmt::print("{:15.1f} {:7} {:7}", megabytes, threads, handles);
      }
      fmt::print("   {}\n", remark);
      std::fflush(stdout);
    }
  }
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string name = kNames[i];
    state.counters[name + "_mb"] = now[i].megabytes - warm[i].megabytes;
    state.counters[name + "_threads"] = now[i].threads - warm[i].threads;
    state.counters[name + "_handles"] = now[i].handles - warm[i].handles;
  }
  state.SetLabel("growth after the first quarter; aim: none");
}

void streaming(benchmark::State& state) {
  const auto step = duration_cast<Duration>(setting("SOAK_MINUTES", 30) * 1min / kRows);
  const LiveSession session;
  PictureMeter meter = session.scroll();
  soak(state, session, [&](int row) {
    const Readings readings = meter.measure(step);
    return fmt::format("{:.1f} min, {:.0f} pictures a second, {:.0f} ms", row * step / 1.0min,
                       readings.pictures_a_second(), readings.delay(0.5) / 1.0ms);
  });
}

void reconnecting(benchmark::State& state) {
  const double total = setting("SOAK_RECONNECTS", 200);
  LiveSession session;
  Reconnector user(session);
  int done = 0;
  soak(state, session, [&](int row) {
    for (; done < total * row / kRows; ++done) user.reconnect();
    return fmt::format("{} reconnects", done);
  });
}

BENCHMARK(streaming)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(reconnecting)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmorak::test
