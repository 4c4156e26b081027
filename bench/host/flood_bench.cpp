// What a viewer in control costs the host when it sends input far faster than anyone types: how
// much the host grows while it comes, how long the PC goes on typing once the viewer has left, and
// how long Ctrl+C takes while it comes. The host should stay about as small as it is idle, and stop
// typing at once. And how long the longest text takes to type for a viewer that stays.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>

#include <stdexcept>
#include <thread>

#include "base/clock.h"
#include "base/text.h"
#include "resident.h"
#include "support/host_pc.h"
#include "support/input_recorder.h"
#include "support/test_viewer.h"

namespace velmorak::host {
namespace {

using test::HostPc;
using test::TestViewer;

// Quiet for this long, the PC has stopped typing.
constexpr auto kQuiet = 1s;

// The kernel's own peak is updated only now and then.
class PeakMemory {
 public:
  explicit PeakMemory(int process)
      : sampler_([this, process](const std::stop_token& stop) {
          while (!stop.stop_requested()) {
            peak_ = std::max(peak_.load(), resident_megabytes(process));
            std::this_thread::sleep_for(10ms);
          }
        }) {}

  double megabytes() const { return peak_; }

 private:
  std::atomic<double> peak_ = 0;
  std::jthread sampler_;
};

std::vector<proto::Message> flood_of(std::int64_t kind) {
  std::vector<proto::Message> flood;
  if (kind == 0) {
    flood.assign(1500, proto::Text{std::string(60000, 'x')});
    return flood;
  }
  for (int round = 0; round < 2000; ++round) {
    flood.insert(flood.end(),
                 {proto::PointerMove{0.5F, 0.5F}, proto::PointerButton{proto::Button::Left, true},
                  proto::PointerButton{proto::Button::Left, false}, proto::Scroll{{0, -60}},
                  proto::Key{0x04, true}, proto::Key{0x04, false}, proto::Text{"typed"}});
  }
  return flood;
}

void pair(TestViewer& viewer, const HostPc& pc) {
  viewer.pair_by_link(pc.read_link());
  pc.allow();
  if (!viewer.next<viewer::output::Displays>()) throw std::runtime_error(pc.log());
}

void admit(TestViewer& viewer, const HostPc& pc) {
  viewer.connect(pc.loopback_address());
  if (!viewer.next<viewer::output::Displays>()) throw std::runtime_error(pc.log());
}

// Returns once the host has read all of it: it answers the display choice that comes last.
void send_all(TestViewer& viewer, const std::vector<proto::Message>& messages, const HostPc& pc) {
  for (const proto::Message& message : messages) viewer.send(message);
  viewer.select_display(1);
  if (!viewer.next<viewer::output::VideoFrame>()) throw std::runtime_error(pc.log());
}

// The time from `since` until the recorder has seen no input for `kQuiet`.
Duration until_quiet(const test::InputRecorder& recorder, Instant since) {
  std::size_t seen = recorder.events().size();
  Instant last_change = since;
  while (Clock::now() - last_change < kQuiet) {
    std::this_thread::sleep_for(50ms);
    if (const std::size_t now_seen = recorder.events().size(); now_seen != seen) {
      seen = now_seen;
      last_change = Clock::now();
    }
  }
  return last_change - since;
}

void flood(benchmark::State& state) {
  HostPc pc;
  pc.start({"--open-pairing"});
  TestViewer viewer;
  pair(viewer, pc);
  const test::InputRecorder recorder(pc.display());
  const std::vector<proto::Message> messages = flood_of(state.range());
  const int process = pc.process().pid();
  const double idle_mb = resident_megabytes(process);
  std::optional<PeakMemory> peak(process);

  for (auto _ : state) {
    send_all(viewer, messages, pc);
    viewer.close();
    const Instant left = Clock::now();
    state.counters["typing_after_leaving_s"] =
        std::chrono::duration<double>(until_quiet(recorder, left)).count();
  }
  state.counters["idle_MB"] = idle_mb;
  state.counters["peak_MB"] = peak->megabytes();
  peak.reset();

  admit(viewer, pc);
  send_all(viewer, messages, pc);
  const Instant interrupted = Clock::now();
  pc.process().send_signal(SIGINT);
  if (!pc.process().wait(5min)) throw std::runtime_error("the host did not end");
  state.counters["ctrl_c_to_exit_s"] =
      std::chrono::duration<double>(Clock::now() - interrupted).count();
}
BENCHMARK(flood)->ArgName("mixed")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Characters that the PC's layout lacks, as many as the host lets wait.
void long_text(benchmark::State& state) {
  constexpr std::size_t kCharacters = 16 * 1024 / 3;
  HostPc pc;
  pc.start({"--open-pairing"});
  TestViewer viewer;
  pair(viewer, pc);
  const test::InputRecorder recorder(pc.display());
  std::u32string text;
  for (char32_t c = U'\u4E00'; text.size() < kCharacters; ++c) text += c;
  const auto typed = [&] {
    return std::ranges::count_if(to_utf32(recorder.text()), [](char32_t c) { return c > 0x7F; });
  };

  for (auto _ : state) {
    const Instant sent = Clock::now();
    viewer.send(proto::Text{to_utf8(text)});
    while (typed() < std::ssize(text)) {
      if (Clock::now() - sent > 5min) throw std::runtime_error("the text was not typed whole");
      std::this_thread::sleep_for(10ms);
    }
    state.counters["typing_s"] = std::chrono::duration<double>(Clock::now() - sent).count();
  }
}
BENCHMARK(long_text)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmorak::host
