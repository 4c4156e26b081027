#include "host/tray/linux/program_icon.h"

namespace velmorak::host {
namespace {

constexpr guchar kPng[] = {
#include "host/program_icon.inc"
};

}  // namespace

GObjectPtr<GdkPixbuf> program_icon(int size) {
  const GObjectPtr<GInputStream> png(
      g_memory_input_stream_new_from_data(kPng, sizeof kPng, nullptr));
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_new_from_stream_at_scale(png.get(), size, size, TRUE, nullptr, nullptr));
}

}  // namespace velmorak::host
