#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "proto/message.h"
#include "viewer/session/error.h"
#include "viewer/session/output.h"

namespace velmorak::app {

// The page's side of one session: what it has been told, and which keys it holds down on the host.
// The UI thread owns it.
class PageState {
 public:
  PageState(bool pairing, Instant now) : pairing_(pairing), stats_start_(now) {}

  // The JSON texts that tell the page of an output, in the order in which to post them. A video
  // frame is only counted here.
  [[nodiscard]] std::vector<std::string> session_event_to_page(const viewer::SessionOutput& output,
                                                               Instant now);

  [[nodiscard]] std::string failed_event_json(const viewer::SessionError& error) const;

  // Called for each key of the page that goes to the host.
  void note_key(const proto::Key& key);

  // The releases of the keys that the page holds down, which then count as up.
  [[nodiscard]] std::vector<proto::Key> release_page_keys();

 private:
  std::string take_stats(std::uint64_t rtt_micros, Instant now);

  bool pairing_;
  bool admitted_sent_ = false;
  std::string host_name_;
  std::vector<std::uint16_t> held_usages_;

  // A period of statistics runs from one round-trip sample to the next.
  Instant stats_start_;
  std::uint64_t video_bytes_ = 0;
  std::uint64_t frames_dropped_ = 0;
};

}  // namespace velmorak::app
