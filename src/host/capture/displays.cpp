#include "host/capture/displays.h"

#include "host/capture/screen.h"

namespace velmorak::host {

std::vector<proto::DisplayInfo> list_displays() {
  const DisplayMetrics primary = measure_primary_display();
  return {{.id = 1,
           .name = "Display",
           .pixel_width = primary.size.width,
           .pixel_height = primary.size.height,
           .scale = primary.dpi / DisplayMetrics::kUnscaledDpi,
           .is_main = true}};
}

}  // namespace velmorak::host
