#pragma once

#include <memory>

#include "base/clock.h"
#include "host/encode/encoder.h"

namespace velmorak::host {

struct DuplicationError {
  VideoError cause;
  // It may pass by itself, as when the sign-in screen or a full-screen game has the display.
  bool temporary = false;
};

// What came of waiting for the display.
struct Acquired {
  // There is a new image for `convert`, in place of the one before.
  bool new_image = false;
  // The duplication is gone, and `duplicate` has to open another.
  bool lost = false;
};

// The primary display and the means to make encoder pictures of it: all that the capture loop needs
// of the platform. The display stays awake while this lives. Belongs to the capture thread.
class Screen {
 public:
  virtual ~Screen() = default;

  // Starts to follow the display's image, and returns its size.
  virtual Result<Size, DuplicationError> duplicate() = 0;

  // The encoder may choose a smaller size, and must not outlive the screen.
  virtual VideoResult<std::unique_ptr<Encoder>> create_encoder(Size size, Bitrate bitrate) = 0;
  // Once, before the first `acquire`.
  virtual VideoResult<> build_converter(Size captured, Size encoded) = 0;

  // Waits at most `wait` for the image to change. The first image of a duplication counts as new
  // even when only the pointer has moved.
  virtual VideoResult<Acquired> acquire(Duration wait) = 0;

  // The newest image as the encoder takes it. Needs no duplication.
  virtual VideoResult<const Picture*> convert() = 0;
};

struct DisplayMetrics {
  static constexpr float kUnscaledDpi = 96;

  Size size;
  float dpi = kUnscaledDpi;
};

// Each platform has its own of these two.
VideoResult<std::unique_ptr<Screen>> open_screen();
// Leaves as it is what cannot be read.
DisplayMetrics measure_primary_display();

}  // namespace velmorak::host
