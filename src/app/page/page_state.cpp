/*
 * Translates one session's outputs and its final error into JSON texts for the page, and remembers
 * what later texts depend on. The host's name is kept until the first display list, and frame
 * bytes and losses add up until the next round-trip sample reports and clears them. Apart from
 * that it tracks the keys held down, so that they can be released together.
 */
#include "app/page/page_state.h"

#include "app/page/page_events.h"
#include "base/overloaded.h"

namespace velmorak::app {

std::vector<std::string> PageState::session_event_to_page(const viewer::SessionOutput& output,
                                                          Instant now) {
  using namespace viewer::output;
  std::vector<std::string> events;
  // std::visit needs a handler for every alternative, so outputs that the page is not told of have
  // empty ones.
  const Overloaded translate{
      [&](const HostName& host) {
        host_name_ = host.name;
        events.push_back(step_event_json("secure"));
        if (pairing_) events.push_back(step_event_json("approve"));
      },
      [&](const PairCode& pair) { events.push_back(pair_code_event_json(pair.code)); },
      [&](const Displays& displays) {
        // Only the first display list announces admission, and its events come before the list
        // itself. Later lists, such as after a change of displays, are sent alone.
        if (!std::exchange(admitted_sent_, true)) {
          events = {admitted_event_json(host_name_), step_event_json("video"), video_event_json()};
        }
        events.push_back(host_message_event_json(proto::DisplayList{displays.list}));
      },
      [&](const Page& page) { events.push_back(host_message_event_json(page.message)); },
      [&](const Notice& notice) {
        events.push_back(host_message_event_json(proto::Notice{notice.text}));
      },
      [&](const VideoFrame& frame) { video_bytes_ += frame.data.size(); },
      [&](const FramesLost& lost) { frames_dropped_ += lost.count; },
      [&](const Rtt& rtt) { events.push_back(take_stats(rtt.micros, now)); },
      [](const Paired&) {},
      [](const HostOs&) {},
  };
  std::visit(translate, output);
  return events;
}

std::string PageState::take_stats(std::uint64_t rtt_micros, Instant now) {
  // Ends the period and starts the next with the same instant, so no time is lost between samples.
  const std::chrono::duration<double> period = now - std::exchange(stats_start_, now);
  const double bits = 8.0 * static_cast<double>(std::exchange(video_bytes_, 0));
  std::optional<double> mbps;
  // 2,500,000 bytes in 2 s are 20,000,000 bits, so 10 Mbit/s. A period of zero leaves the rate
  // empty instead of dividing by it.
  if (period > 0s) mbps = bits / period.count() / 1e6;
  return stats_event_json(static_cast<double>(rtt_micros) / 1000, mbps,
                          std::exchange(frames_dropped_, 0));
}

std::string PageState::failed_event_json(const viewer::SessionError& error) const {
  using enum viewer::SessionError::Kind;
  const auto failure = [&](std::string_view kind, std::optional<std::string_view> step = {}) {
    return session_failure_event_json(kind, describe(error), step);
  };
  switch (error.kind) {
    case Unreachable:
      return failure("unreachable");
    case WrongHost:
      return failure("untrusted");
    case Version:
      return failure("version", "secure");
    case Closed:
      // Checked before pairing: once admitted, a close no longer says anything about the code.
      if (error.admitted) return failure("closed");
      return failure(pairing_ ? "badCode" : "refused");
    case TakenOver:
      return replaced_event_json(error.detail, describe(error));
    case StoppedAnswering:
    case Unreadable:
      return failure("lost");
  }
  // Reaching this is undefined behaviour, so a new kind needs its own case above.
  std::unreachable();
}

void PageState::note_key(const proto::Key& key) {
  // Erased on a press too, so a key that repeats while held is listed once and gets one release.
  std::erase(held_usages_, key.code);
  if (key.is_down) held_usages_.push_back(key.code);
}

std::vector<proto::Key> PageState::release_page_keys() {
  std::vector<proto::Key> releases;
  // The exchange empties the list, so a second call gives no releases until another key goes down.
  for (const auto usage : std::exchange(held_usages_, {})) releases.push_back({.code = usage});
  return releases;
}

}  // namespace velmorak::app
