// The capture thread on a 1920x1080 X screen, from a change on the screen to the frame queue.
// Aims: with scrolling text 58 frames a second, 8 ms from capture to encoded (median) and 150 MB
// resident; on a still screen 1 % of a core.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>

#include "base/log.h"
#include "base/race.h"
#include "host/capture/capture_thread.h"
#include "proto/frame.h"
#include "support/screen_cover.h"

namespace velmorak::host {
namespace {

constexpr test::DisplayOptions kScreen{.width = 1920, .height = 1080};
constexpr Duration kWarmUp = 1s;
constexpr Duration kRun = 10s;

struct Tally {
  std::vector<double> latencies_ms;
  std::size_t bytes = 0;
};

Task<> take_frames(VideoShared& shared, Tally& tally) {
  for (;;) {
    std::optional<Bytes> frame;
    co_await shared.wake.until([&] { return (frame = shared.queue.pop()).has_value(); });
    const std::uint64_t now = unix_time_micros();
    const auto header = std::get<proto::VideoFrame>(proto::decode_frame(*frame).value()).header;
    tally.latencies_ms.push_back((now - header.pts_micros) / 1000.0);
    tally.bytes += frame->size();
    if (shared.queue.check_caught_up()) shared.force_keyframe = true;
  }
}

void measure(benchmark::State& state, const test::VirtualDisplay& display, Bitrate bitrate) {
  start_log({});
  display.make_default();
  Runtime runtime;
  const auto shared = std::make_shared<VideoShared>(bitrate, OneShotSender<StreamNotice>{});
  CaptureRunner capture(video_thread_entry(std::nullopt));
  capture.start(shared, 1).value();

  Tally warm_up, tally;
  runtime.block_on(timeout(kWarmUp, take_frames(*shared, warm_up)));
  if (warm_up.bytes == 0) return state.SkipWithError("no frame came");
  const std::clock_t processor_time = std::clock();
  for (auto _ : state) runtime.block_on(timeout(kRun, take_frames(*shared, tally)));

  const double seconds = kRun / 1.0s;
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["core_percent"] =
      100.0 * (std::clock() - processor_time) / CLOCKS_PER_SEC / seconds;
  state.counters["peak_resident_mb"] = usage.ru_maxrss / 1024.0;
  state.counters["frames_a_second"] = tally.latencies_ms.size() / seconds;
  if (tally.latencies_ms.empty()) return;

  std::ranges::sort(tally.latencies_ms);
  state.counters["median_ms"] = tally.latencies_ms[tally.latencies_ms.size() / 2];
  state.counters["p95_ms"] = tally.latencies_ms[tally.latencies_ms.size() * 95 / 100];
  state.counters["mbit_s"] = tally.bytes * 8 / seconds / 1e6;
}

void scrolling_text(benchmark::State& state) {
  const test::VirtualDisplay display(kScreen);
  const test::ScrollingText text(display);
  measure(state, display, state.range() * 1'000'000);
}

void still_screen(benchmark::State& state) {
  const test::VirtualDisplay display(kScreen);
  test::ScreenCover cover(display);
  cover.show_text(0);
  measure(state, display, BitrateController::kInitial);
}

BENCHMARK(scrolling_text)
    ->ArgName("target_mbit_s")
    ->Arg(15)
    ->Arg(40)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(still_screen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmorak::host
