#include "host/capture/displays.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <cstdlib>

#include "host/capture/screen.h"

namespace velmorak::host {

DisplayMetrics measure_primary_display() {
  const HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{.cbSize = sizeof(MONITORINFO)};
  GetMonitorInfoW(monitor, &info);

  DisplayMetrics metrics;
  metrics.size.width = std::abs(info.rcMonitor.right - info.rcMonitor.left);
  metrics.size.height = std::abs(info.rcMonitor.bottom - info.rcMonitor.top);
  if (UINT x = 0, y = 0; SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) {
    metrics.dpi = static_cast<float>(x);
  }
  return metrics;
}

bool is_per_monitor_dpi_aware() {
  return AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(),
                                      DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

}  // namespace velmorak::host
