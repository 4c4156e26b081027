#include "e2e/harness/together.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "support/screen_cover.h"

namespace velmorak::test {
namespace {

// The top left quarter has one colour and the rest another. Neither is in the viewer's palette, and
// they change from card to card, so that an old picture cannot pass for a new one.
struct TestCard {
  std::uint32_t corner;
  std::uint32_t rest;
};

TestCard next_test_card() {
  constexpr std::array<std::uint32_t, 3> kColours = {0x2040E0, 0xC020C0, 0x20C0D0};
  static std::size_t shown = 0;
  ++shown;
  return {kColours[shown % kColours.size()], kColours[(shown + 1) % kColours.size()]};
}

constexpr int kTolerance = 24;

std::optional<Area> find_card(const RgbImage& screen, TestCard card) {
  int left = screen.width, top = screen.height, right = 0, bottom = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if (!screen.shows(x, y, card.corner, kTolerance) &&
          !screen.shows(x, y, card.rest, kTolerance)) {
        continue;
      }
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right <= left) return std::nullopt;

  const Picture card_of_twentieths{{left, top, right - left, bottom - top}, 20, 20};
  const auto shows = [&](Point twentieths, std::uint32_t colour) {
    const Point point = card_of_twentieths.showing(twentieths);
    return screen.shows(point.x, point.y, colour, kTolerance);
  };
  const bool whole = shows({9, 9}, card.corner) && shows({10, 9}, card.rest) &&
                     shows({9, 10}, card.rest) && shows({18, 18}, card.rest);
  return whole ? std::optional(card_of_twentieths.area) : std::nullopt;
}

HostPcOptions plugged_into(const NetworkNamespace& network, HostPcOptions options) {
  options.network = &network;
  return options;
}

}  // namespace

void pair_by_link(HostPc& host, ViewerPc& viewer) {
  // As a user with two computers and no phone does it: copied on one, sent over, pasted.
  viewer.paste_link(host.copy_link());
  viewer.user().click("Pair");
  host.allow();
  host.click(HostPc::Button::GetStarted);
  if (!host.window_closes()) throw std::runtime_error("the host's window stays open");
}

std::optional<Picture> live_picture(const HostPc& host, ViewerPc& viewer,
                                    std::chrono::milliseconds limit) {
  const Area screen = User(host.display()).screen();
  const TestCard card = next_test_card();
  ScreenCover cover(host.display());
  cover.fill(0, 0, screen.width, screen.height, card.rest);
  cover.fill(0, 0, screen.width / 2, screen.height / 2, card.corner);

  // Seen twice in the same place, since the window may still be settling.
  std::optional<Area> area;
  const auto settled = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds{100});
    const auto before = std::exchange(area, find_card(viewer.user().look(), card));
    return area && area == before;
  };
  if (!wait_until(settled, limit)) return std::nullopt;
  return Picture{*area, screen.width, screen.height};
}

Home::Home(HostPcOptions host_options, ViewerPcOptions viewer_options)
    : host(plugged_into(host_network, std::move(host_options))),
      viewer(viewer_network, std::move(viewer_options)) {}

Picture Home::start_session() {
  host.start({"--open-pairing"});
  viewer.start();
  pair_by_link(host, viewer);
  const auto picture = live_picture(host, viewer);
  if (!picture) throw std::runtime_error("no picture reached the viewer:\n" + viewer.log());
  return *picture;
}

}  // namespace velmorak::test
