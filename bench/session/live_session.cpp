#include "live_session.h"

#include <fmt/format.h>

#include <stdexcept>

namespace velmorak::test {
namespace {

// The router's end of the viewer's cable.
constexpr std::string_view kViewerPort = "port3";
// A tenth of a second at 20 Mbit/s. Like a real router's, it does not shrink when the line slows.
constexpr int kRouterBuffer = 250'000;

// The toolbar's Disconnect button has no title, but nothing else has the colour of its icon.
std::optional<Point> disconnect_button(const User& user) {
  constexpr std::uint32_t kRed = 0xFF6B66;
  constexpr int kToolbarReach = kFullHd.width / 2;
  const RgbImage seen = user.look({0, 0, kToolbarReach, kFullHd.height});
  for (int y = 0; y < seen.height; ++y) {
    for (int x = 0; x < seen.width; ++x) {
      if (seen.shows(x, y, kRed)) return Point{x, y};
    }
  }
  return std::nullopt;
}

Area around(Point point) { return {point.x - 40, point.y - 10, 80, 20}; }

}  // namespace

LiveSession::LiveSession()
    : Home({.width = kFullHd.width, .height = kFullHd.height},
           {.width = kFullHd.width, .height = kFullHd.height}) {
  start_session();
  viewer.enter_full_screen();
  const auto fills_screen = [&] {
    picture_ = live_picture(host, viewer).value();
    return picture_.area == viewer.user().screen();
  };
  if (!wait_until(fills_screen)) throw std::runtime_error("the picture does not fill the screen");
  viewer.user().move_to(picture_.area.middle());
}

void LiveSession::shape_link(int megabits_a_second) const {
  router.shell(fmt::format("tc qdisc replace dev {} root tbf rate {}mbit burst 3000 limit {}",
                           kViewerPort, megabits_a_second, kRouterBuffer));
}

void LiveSession::lose_packets(int percent) const {
  for (const NetworkNamespace* network : {&host_network, &viewer_network}) {
    network->shell(fmt::format(R"(
nft add table inet loss
nft add chain inet loss arriving '{{ type filter hook input priority 0; }}'
nft add rule inet loss arriving iifname eth0 numgen random mod 100 lt {} drop)",
                               percent));
  }
}

double LiveSession::megabits_received() const {
  return std::stod(viewer_network.shell("awk '/eth0:/ { print $2 }' /proc/net/dev")) * 8 / 1e6;
}

Reconnector::Reconnector(LiveSession& session) : session_(session) {
  // A session of more than a few seconds ends only after a question.
  user_.click(session.picture().area.middle());
  leave();
  if (user_.sees("Disconnect from", 3s)) user_.press("Return");
  connect_ = user_.locate("Connect");
  connect_look_ = user_.look(around(connect_));
  user_.click(connect_);
  picture_ = live_picture(session.host, session.viewer).value();
  cover_.emplace(session.host.display());
}

Duration Reconnector::reconnect() {
  leave();
  cover_->show_text(0, stamp(++stamps_));
  const auto at_home = [&] {
    return mean_difference(user_.look(around(connect_)), connect_look_) < 1;
  };
  if (!wait_until(at_home)) throw std::runtime_error("the Connect button does not come back");

  StampWatcher watcher(session_.viewer.display(), picture_);
  user_.move_to(connect_);
  const Instant clicked = Clock::now();
  user_.click(connect_);
  return watcher.wait_for(stamps_) - clicked;
}

void Reconnector::leave() {
  std::optional<Point> button;
  if (!wait_until([&] { return (button = disconnect_button(user_)).has_value(); })) {
    throw std::runtime_error("the session shows no toolbar");
  }
  user_.click(*button);
}

}  // namespace velmorak::test
