#include "host/capture/displays.h"

#include <cstdlib>

#include "host/capture/screen.h"
#include "os/linux/x11_display.h"

#include <X11/Xlib.h>

namespace velmorak::host {

// The whole X screen counts as one display.
DisplayMetrics measure_primary_display() {
  DisplayMetrics metrics;
  const auto connection = os::X11Display::open();
  if (!connection) return metrics;

  Display* const display = connection->get();
  metrics.size.width = DisplayWidth(display, DefaultScreen(display));
  metrics.size.height = DisplayHeight(display, DefaultScreen(display));
  // Desktops announce their scaling as the resolution for fonts.
  if (const char* dpi = XGetDefault(display, "Xft", "dpi"); dpi && std::atoi(dpi) > 0) {
    metrics.dpi = static_cast<float>(std::atoi(dpi));
  }
  return metrics;
}

bool is_per_monitor_dpi_aware() { return true; }

}  // namespace velmorak::host
