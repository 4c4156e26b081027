// What a user feels, measured from outside the two real programs: from one 1920x1080 screen to the
// other, on a home network. Each benchmark prints its aim beside its figures.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "live_session.h"

namespace velmorak::test {
namespace {

// The toolbar has hidden itself by then, and the bit rate has met the link.
constexpr Duration kSettling = 5s;
constexpr Duration kRun = 10s;

void report(benchmark::State& state, const std::vector<Duration>& delays) {
  state.counters["median_ms"] = percentile(delays, 0.5) / 1.0ms;
  state.counters["p95_ms"] = percentile(delays, 0.95) / 1.0ms;
}

// What the host's log says about the pictures it lost from its making on: the key frames it forced
// to recover, and the pictures dropped before each of them.
class LostPictures {
 public:
  explicit LostPictures(const LiveSession& session)
      : session_(session), start_(session.host.log().size()) {}

  void report(benchmark::State& state) const {
    constexpr std::string_view kForced = "video caught up after drops, forcing a keyframe";
    constexpr std::string_view kDropped = " dropped=";
    constexpr std::size_t kDigits = 20;
    const std::string log = session_.host.log().substr(start_);
    int forced = 0;
    long dropped = 0;
    for (auto at = log.find(kForced); at != std::string::npos; at = log.find(kForced, at + 1)) {
      ++forced;
      const auto count = log.find(kDropped, at);
      if (count != std::string::npos)
        dropped += std::stol(log.substr(count + kDropped.size(), kDigits));
    }
    state.counters["forced_keyframes"] = forced;
    state.counters["dropped_pictures"] = static_cast<double>(dropped);
  }

 private:
  const LiveSession& session_;
  std::size_t start_;
};

void measure(benchmark::State& state, const LiveSession& session, PictureMeter& meter,
             Duration length) {
  const double before = session.megabits_received();
  const LostPictures lost(session);
  Readings readings;
  for (auto _ : state) readings = meter.measure(length);
  state.counters["mbit_s"] = (session.megabits_received() - before) / (length / 1.0s);
  lost.report(state);
  report(state, readings.delays);
  state.counters["pictures_a_second"] = readings.pictures_a_second();
  state.counters["longest_pause_ms"] = readings.longest_pause / 1.0ms;
}

// A program on the host answers each click by drawing the next stamp on a still page of text. The
// argument is the rate that the link is shaped to, in Mbit/s; 0 leaves it as the LAN has it.
void click_to_answer(benchmark::State& state) {
  constexpr std::uint32_t kClicks = 100;
  LiveSession session;
  if (state.range() != 0) session.shape_link(static_cast<int>(state.range()));
  User& user = session.viewer.user();
  ScreenCover program(session.host.display());
  StampWatcher watcher(session.viewer.display(), session.picture());
  program.show_text(0, stamp(0));
  watcher.wait_for(0);
  std::this_thread::sleep_for(kSettling);
  const LostPictures lost(session);
  const std::jthread answering([&] {
    for (std::uint32_t number = 1; number <= kClicks && program.wait_for_click(kPatience);) {
      program.fill(stamp(number++));
    }
  });

  std::vector<Duration> delays;
  std::minstd_rand random;
  for (auto _ : state) {
    for (std::uint32_t number = 1; number <= kClicks; ++number) {
      // Uneven, so that the clicks do not fall into step with either screen.
      std::this_thread::sleep_for(100ms + random() % 100'000 * 1us);
      const Instant pressed = Clock::now();
      user.hold(User::Button::Left);
      delays.push_back(watcher.wait_for(number) - pressed);
      user.release(User::Button::Left);
    }
  }
  lost.report(state);
  report(state, delays);
  state.SetLabel(state.range() == 0   ? "aim: a median of 35 ms"
                 : state.range() == 5 ? "aim: a 95th percentile of 200 ms"
                                      : "aim: a 95th percentile of 100 ms");
}

// The link is shaped from before the picture moves.
void scroll_over_a_link(benchmark::State& state, int mbit_s, const std::string& aim) {
  const LiveSession session;
  session.shape_link(mbit_s);
  PictureMeter meter = session.scroll(state.range());
  meter.measure(kSettling);
  measure(state, session, meter, kRun);
  state.SetLabel(aim);
}

void scrolling_at_20_mbit_s(benchmark::State& state) {
  scroll_over_a_link(state, 20, "aim: a median of 35 ms, at 55 pictures a second");
}

// A common home uplink.
void scrolling_at_5_mbit_s(benchmark::State& state) {
  scroll_over_a_link(state, 5,
                     "aim: 45 pictures a second, a 95th percentile of 150 ms, no forced key frame");
}

// The figures are those of the five seconds that begin five seconds after the drop.
void link_drops_to_5_mbit_s(benchmark::State& state) {
  const LiveSession session;
  session.shape_link(20);
  PictureMeter meter = session.scroll(state.range());
  meter.measure(kSettling);
  const double before = session.megabits_received();
  meter.measure(2s);
  state.counters["mbit_s_before"] = (session.megabits_received() - before) / 2;

  session.shape_link(5);
  meter.measure(5s);
  measure(state, session, meter, 5s);

  session.shape_link(20);
  meter.measure(kSettling);
  const double restored = session.megabits_received();
  state.counters["pictures_a_second_after"] = meter.measure(2s).pictures_a_second();
  state.counters["mbit_s_after"] = (session.megabits_received() - restored) / 2;
  state.SetLabel("aim: a 95th percentile of 250 ms, and the rate back afterwards");
}

// The largest mean difference in any tile, from 0 to 255. The viewer's own toolbar and its note
// about the connection lie in the first column and the first row.
double worst_tile(const RgbImage& shown, const RgbImage& drawn) {
  constexpr int kTile = 120;
  double worst = 0;
  for (int top = kTile; top < shown.height; top += kTile) {
    for (int left = kTile; left < shown.width; left += kTile) {
      int sum = 0;
      for (int y = top; y < top + kTile; ++y) {
        const std::size_t start = 3 * (y * shown.width + left);
        for (std::size_t i = start; i < start + 3 * kTile; ++i) {
          sum += std::abs(std::uint8_t(shown.pixels[i]) - std::uint8_t(drawn.pixels[i]));
        }
      }
      worst = std::max(worst, sum / (3.0 * kTile * kTile));
    }
  }
  return worst;
}

// Compares what the viewer shows with what the host drew under the same stamp. A picture decoded
// after a missing one has text that is a step behind, so half of that difference is the limit.
void inspect_pictures(benchmark::State& state, LiveSession& session) {
  const VirtualDisplay spare(kFullHd);
  ScreenCover cover(spare);
  const User at_spare(spare);
  const auto drawn = [&](std::uint32_t step, std::uint32_t number) {
    cover.show_text(step * PictureMeter::kReadingSpeed, stamp(number));
    return at_spare.look();
  };
  const double limit = worst_tile(drawn(0, 0), drawn(1, 0)) / 2;

  StampWatcher watcher(session.viewer.display(), session.picture());
  int inspected = 0;
  double worst = 0;
  for (const Instant end = Clock::now() + kRun; watcher.next(end); ++inspected) {
    const RgbImage shown = session.viewer.user().look();
    const auto number = read_stamp(shown, session.picture());
    if (!number) throw std::runtime_error("the viewer showed a damaged stamp");
    worst = std::max(worst, worst_tile(shown, drawn(*number, *number)));
    if (worst > limit) throw std::runtime_error("the viewer showed a damaged picture");
  }
  state.counters["inspected"] = inspected;
  state.counters["worst_error_percent_of_limit"] = 100 * worst / limit;
}

void losing_1_percent(benchmark::State& state) {
  LiveSession session;
  session.shape_link(20);
  PictureMeter meter = session.scroll();
  session.lose_packets(1);
  meter.measure(kSettling);
  measure(state, session, meter, kRun);
  inspect_pictures(state, session);
  state.SetLabel("aim: it keeps moving, and no picture is damaged");
}

void connect_to_first_picture(benchmark::State& state) {
  constexpr int kConnections = 20;
  LiveSession session;
  Reconnector user(session);
  std::vector<Duration> delays;
  for (auto _ : state) {
    while (delays.size() < kConnections) delays.push_back(user.reconnect());
  }
  report(state, delays);
  state.SetLabel("aim: 500 ms");
}

void once(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->Unit(benchmark::kSecond);
}

// At the pace of a reader, and of someone who looks for a place further down.
void at_two_speeds(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("pixels_a_picture")->Arg(PictureMeter::kReadingSpeed)->Arg(13)->Apply(once);
}

// A page read at a brisker pace, and the search.
void at_two_brisk_speeds(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("pixels_a_picture")->Arg(6)->Arg(13)->Apply(once);
}

BENCHMARK(click_to_answer)->ArgName("link_mbit_s")->Arg(0)->Arg(5)->Arg(20)->Apply(once);
BENCHMARK(scrolling_at_20_mbit_s)->Apply(at_two_brisk_speeds);
BENCHMARK(scrolling_at_5_mbit_s)->Apply(at_two_brisk_speeds);
BENCHMARK(link_drops_to_5_mbit_s)->Apply(at_two_speeds);
BENCHMARK(losing_1_percent)->Apply(once);
BENCHMARK(connect_to_first_picture)->Apply(once);

}  // namespace
}  // namespace velmorak::test
