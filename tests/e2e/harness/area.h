#pragma once

namespace velmorak::test {

// In the pixels of a screen.
struct Point {
  int x = 0;
  int y = 0;
};

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  Point middle() const { return {x + width / 2, y + height / 2}; }
  bool operator==(const Area&) const = default;
};

// Where a screen of `width` by `height` pixels appears on another screen.
struct Picture {
  Area area;
  int width = 0;
  int height = 0;

  Point showing(Point original) const {
    return {area.x + (2 * original.x + 1) * area.width / (2 * width),
            area.y + (2 * original.y + 1) * area.height / (2 * height)};
  }
};

}  // namespace velmorak::test
