#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/update/manifest.h"
#include "base/bytes.h"
#include "viewer/lan.h"
#include "viewer/session/error.h"
#include "viewer/session/output.h"

// What the program's other threads and the web view report to the UI thread. Times are wall-clock
// microseconds.

namespace velmorak::app {

namespace event {

// Every host that is on the local network now.
struct LanHosts {
  std::vector<viewer::LanHost> hosts;
};

struct PlayFrame {
  Bytes access_unit;
  std::uint64_t handed_micros;
};

struct PageMessage {
  std::string body;
  std::uint64_t arrival_micros;
};

// The web view has been given the verdict already.
struct Navigation {
  std::string url;
  bool allowed;
};

struct Session {
  viewer::SessionOutput output;
  std::uint64_t session_id;
};

struct SessionEnded {
  viewer::SessionResult result;
  std::uint64_t session_id;
};

struct SecondStart {
  std::optional<std::string> link;
};

struct OpenPairingDone {
  std::uint64_t id;
  bool ok;
};

struct UpdateAvailable {
  Manifest manifest;
};

struct CloseRequested {};

}  // namespace event

using UserEvent =
    std::variant<event::LanHosts, event::PlayFrame, event::PageMessage, event::Navigation,
                 event::Session, event::SessionEnded, event::SecondStart, event::OpenPairingDone,
                 event::UpdateAvailable, event::CloseRequested>;

// Posts an event from any thread, without blocking. False when the event loop has ended.
using EventProxy = std::function<bool(UserEvent)>;

}  // namespace velmorak::app
