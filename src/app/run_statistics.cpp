/*
 * Turns the text lines of the page into latency statistics. Lines with shown pictures add to a
 * list that is kept for the whole run, and pong lines feed an estimate of how far the page's clock
 * is ahead of this process's. Times from the two clocks are compared only after that offset is
 * subtracted, so nothing is reported until it is known. Each batch is logged on arrival, and once
 * the pictures span the run length, a summary is logged and the caller is told to quit.
 */
#include "app/run_statistics.h"

#include <algorithm>
#include <map>
#include <ranges>

#include "app/decimal.h"
#include "base/log.h"

namespace velmorak::app {
namespace {

using std::chrono::microseconds;
using viewer::fmt_millis;
using viewer::RunReport;

constexpr Logger kLog{"velmorak_app::web"};

// One frame at 60 a second, in whole microseconds.
constexpr std::int64_t kFrameMicros = 16'666;
constexpr std::size_t kTimesPerPicture = 6;

// Pieces that are not numbers are left out without a gap, so "7 x 9" gives 7 and 9. Callers check
// the count.
std::vector<std::uint64_t> numbers_in(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  for (const auto piece : std::views::split(text, ' ')) {
    if (const auto number = parse_unsigned({piece.begin(), piece.end()}))
      numbers.push_back(*number);
  }
  return numbers;
}

// The page's numbers can be anything, so the subtraction wraps rather than overflows.
std::int64_t minus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Never negative, and never more than a Duration holds.
microseconds time_between(std::int64_t first, std::int64_t last) {
  return std::clamp(microseconds(minus(last, first)), 0us,
                    std::chrono::floor<microseconds>(Duration::max()));
}

std::string fmt_p50_p95(const RunReport& report) {
  const auto text = [](std::optional<double> ms) { return ms ? fmt::format("{:.1f}", *ms) : "-"; };
  return fmt::format("{}/{}", text(report.p50), text(report.p95));
}

}  // namespace

struct ProbeState::Reports {
  // From the hand-over to the frame callback, and to the display that the engine expects.
  RunReport whole;
  RunReport to_expected_display;
  // The stages that add up to the whole.
  RunReport ui_thread;
  // The only stage that starts on one clock and ends on the other, and so the only one that needs
  // the offset.
  RunReport to_page;
  RunReport decoder;
  RunReport to_callback;

  [[nodiscard]] std::string run_report_thread_label() const {
    return fmt::format("ui thread {}ms, to the page {}ms, decoder {}ms, to the callback {}ms",
                       fmt_p50_p95(ui_thread), fmt_p50_p95(to_page), fmt_p50_p95(decoder),
                       fmt_p50_p95(to_callback));
  }
};

// The first word selects the action, and the outcome tells the caller what to do next. Asking for
// a ping after "ready" and after each "shown" that does not end the run keeps clock samples coming
// in.
ProbeOutcome ProbeState::handle_probe_line(std::string_view line, std::uint64_t arrival_micros) {
  using enum ProbeOutcome::Kind;
  const std::string_view word = line.substr(0, line.find(' '));
  // The min keeps substr in range when nothing follows the word: for "ready", 6 becomes 5 and the
  // rest is empty.
  const std::string_view rest = line.substr(std::min(word.size() + 1, line.size()));

  if (word == "ready") return {Ping};
  if (word == "error") return {Fail, fmt::format("page: {}", rest)};
  if (word == "shown") {
    on_shown(numbers_in(rest));
    if (!run_is_over()) return {Ping};
    summarize_run();
    return {Quit};
  }
  if (word == "pong") {
    on_pong(numbers_in(rest), arrival_micros);
  } else if (word == "log") {
    kLog.info("page: {}", rest);
  } else {
    kLog.warn("unknown message from the page: {}", line);
  }
  return {Nothing};
}

void ProbeState::on_pong(std::span<const std::uint64_t> numbers, std::uint64_t arrival_micros) {
  if (numbers.size() != 2) return;
  const std::uint64_t sent = numbers[0];
  // The first and last times are from this process and the middle one is from the page, which
  // together place the page's clock within the round trip.
  clock_.add_sample(sent, numbers[1], arrival_micros);
  // A sent time later than the arrival gives zero here, where a plain unsigned subtraction would
  // wrap to a huge number.
  const std::uint64_t rtt = arrival_micros - std::min(sent, arrival_micros);
  best_ping_rtt_ = std::min(best_ping_rtt_.value_or(rtt), rtt);
}

// Expects the count of skipped frames and then six times per picture, so 13 numbers make two
// pictures. With 15, the last two are ignored.
void ProbeState::on_shown(std::span<const std::uint64_t> numbers) {
  // At least one whole picture is needed, which also makes the front and back of the batch valid
  // below.
  if (numbers.size() < 1 + kTimesPerPicture) return;
  const std::uint64_t skipped = numbers.front();
  // An index, because push_back may move the pictures. The span over the batch is made only after
  // the last one is in.
  const std::size_t first = pictures_.size();
  for (auto n = numbers.subspan(1); n.size() >= kTimesPerPicture; n = n.subspan(kTimesPerPicture)) {
    const auto time = [&](std::size_t index) { return static_cast<std::int64_t>(n[index]); };
    pictures_.push_back({time(0), time(1), time(2), time(3), time(4), time(5)});
  }

  const auto offset = clock_.clock_offset();
  // The pictures stay in the list even so, and the summary can still use them with an offset
  // learned later.
  if (!offset) return;
  const auto batch = std::span(pictures_).subspan(first);
  const Reports reports = component_reports(batch, *offset, skipped,
                                            time_between(batch.front().shown, batch.back().shown));
  kLog.info("{}; p50/p95 {}", fmt_run_report(reports.whole), reports.run_report_thread_label(),
            field("skipped", skipped));
}

bool ProbeState::run_is_over() const {
  // Without a run length the run never ends. Otherwise the hand-over times decide, not the times
  // of display.
  return run_length_ && !pictures_.empty() &&
         time_between(pictures_.front().handed, pictures_.back().handed) >= *run_length_;
}

ProbeState::Reports ProbeState::component_reports(std::span<const PictureTimes> pictures,
                                                  std::int64_t offset, std::uint64_t skipped,
                                                  microseconds elapsed) const {
  std::array<viewer::LatencySamples, 6> samples;
  // The names bind by position, so their order must match the array's six entries.
  auto& [whole, to_expected_display, ui_thread, to_page, decoder, to_callback] = samples;
  whole.skipped = skipped;
  for (const PictureTimes& at : pictures) {
    const auto if_decoded = [&](std::int64_t latency) {
      // Without a decode time, the two stages that touch it get an empty sample instead of a
      // meaningless difference.
      return at.decoded > 0 ? std::optional(latency) : std::nullopt;
    };
    whole.push_latency(at.latency(offset));
    to_expected_display.push_latency(minus(minus(at.expected, at.handed), offset));
    ui_thread.push_latency(minus(at.posted, at.handed));
    to_page.push_latency(minus(minus(at.received, at.posted), offset));
    decoder.push_latency(if_decoded(minus(at.decoded, at.received)));
    to_callback.push_latency(if_decoded(minus(at.shown, at.decoded)));
  }

  const auto report = [&](viewer::LatencySamples& quantity) {
    // The samples are moved out, so each quantity can be reported only once.
    return summarize_run_stats(std::move(quantity), elapsed, best_ping_rtt_);
  };
  return {report(whole),   report(to_expected_display), report(ui_thread), report(to_page),
          report(decoder), report(to_callback)};
}

std::int64_t ProbeState::PictureTimes::latency(std::int64_t offset) const {
  return minus(minus(shown, handed), offset);
}

// Tells a run that stuttered now and then from one that was slow throughout.
std::string ProbeState::describe_seconds(std::span<const PictureTimes> window, std::int64_t offset,
                                         std::optional<double> run_p50) {
  // Sorted by second, so the last key gives the length of the run. A second without pictures has
  // no entry but still counts in that length.
  std::map<std::int64_t, viewer::LatencySamples> seconds;
  for (const PictureTimes& at : window) {
    // The division drops the fraction: a picture handed over 2.4 s after the first belongs to
    // second 2.
    seconds[time_between(window.front().handed, at.handed) / 1s].push_latency(at.latency(offset));
  }

  // In milliseconds: a run with a p50 of 20 calls a second slow when its p95 is above about 36.7.
  const double threshold = run_p50.value_or(0) + kFrameMicros / 1000.0;
  std::size_t slow = 0;
  std::int64_t worst_second = 0;
  RunReport worst;
  for (const auto& [second, samples] : seconds) {
    const RunReport report = summarize_run_stats(samples, 1s, std::nullopt);
    if (report.p95 > threshold) ++slow;
    // An empty p95 ranks below any number, and on a tie the later second wins.
    if (report.p95 >= worst.p95) std::tie(worst_second, worst) = std::tie(second, report);
  }
  return fmt::format(
      "worst second {} p50={} p95={}; {} of {} seconds more than a frame over the run's p50",
      worst_second, fmt_millis(worst.p50), fmt_millis(worst.p95), slow,
      seconds.rbegin()->first + 1);
}

// Only to be called once run_is_over holds, since it uses the first picture and the run length
// unchecked.
void ProbeState::summarize_run() const {
  const std::int64_t start = pictures_.front().handed;
  std::vector<PictureTimes> window;
  std::ranges::copy_if(pictures_, std::back_inserter(window), [&](const PictureTimes& at) {
    // Leaves out what came at or after the end: in a run of 10 s, a picture handed over at 10.01 s
    // ends the run but is not measured.
    return time_between(start, at.handed) < *run_length_;
  });
  if (window.empty()) return kLog.warn("whole run: no picture was measured");
  const auto offset = clock_.clock_offset();
  if (!offset) return kLog.warn("whole run: no clock offset from the page");

  std::uint64_t skipped = 0;
  for (std::size_t i = 1; i < window.size(); ++i) {
    const std::int64_t gap = time_between(window[i - 1].handed, window[i].handed).count();
    // Skipped frames are derived from the gaps between hand-overs, rounded to whole frames. A gap
    // of 50,000 us is three periods, so two frames are missing; one of 20,000 rounds to a single
    // period and counts none.
    skipped += std::max<std::int64_t>((gap + kFrameMicros / 2) / kFrameMicros - 1, 0);
  }

  const Reports reports =
      component_reports(window, *offset, skipped, time_between(start, window.back().handed));
  kLog.info(
      "whole run: {}; to the expected display p50={} p95={}; p50/p95 {}; page clock offset {}us, "
      "best ping rtt {}; {}",
      fmt_run_report(reports.whole), fmt_millis(reports.to_expected_display.p50),
      fmt_millis(reports.to_expected_display.p95), reports.run_report_thread_label(), *offset,
      fmt_millis(reports.whole.rtt), describe_seconds(window, *offset, reports.whole.p50),
      field("frames", reports.whole.frames), field("skipped", reports.whole.skipped));
}

}  // namespace velmorak::app
