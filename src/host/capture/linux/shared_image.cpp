#include "host/capture/linux/shared_image.h"

#include <sys/shm.h>

#include <algorithm>
#include <utility>

#include "os/linux/system_error.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace velmorak::host {
namespace {

bool is_bgra(const XImage& image) {
  return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
         image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

}  // namespace

struct SharedImage::State {
  ~State() {
    if (attached) XShmDetach(display, &segment);
    if (segment.shmaddr) shmdt(segment.shmaddr);
    if (image) XDestroyImage(image);
  }

  Result<> map_segment() {
    segment.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
    if (segment.shmid < 0) return os::last_failure();
    void* const address = shmat(segment.shmid, nullptr, 0);
    const int error = errno;
    // It now goes with its last user, however this process ends. Linux still lets the server in.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return os::failure(error);
    segment.shmaddr = image->data = static_cast<char*>(address);
    return {};
  }

  Display* display;
  XShmSegmentInfo segment{};  // The image points to it.
  XImage* image = nullptr;
  bool attached = false;
};

Result<SharedImage> SharedImage::create(os::X11Display& connection, Size size) {
  Display* const display = connection.get();
  if (!XShmQueryExtension(display)) return fail("the X server shares no memory");

  auto state = std::make_unique<State>(display);
  const int screen = DefaultScreen(display);
  state->image =
      XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                      ZPixmap, nullptr, &state->segment, size.width, size.height);
  if (!state->image || !is_bgra(*state->image)) return fail("the X screen is not in 24-bit colour");

  RETURN_IF_ERROR(state->map_segment());
  // An error from before, about a window that was gone when it was asked for, is not ours.
  std::ignore = connection.sync();
  XShmAttach(display, &state->segment);
  RETURN_IF_ERROR(connection.sync());
  state->attached = true;
  return SharedImage(std::move(state));
}

SharedImage::SharedImage(std::unique_ptr<State> state) : state_(std::move(state)) {}
SharedImage::SharedImage(SharedImage&&) noexcept = default;
SharedImage::~SharedImage() = default;

bool SharedImage::grab() {
  Display* const display = state_->display;
  return XShmGetImage(display, DefaultRootWindow(display), state_->image, 0, 0, AllPlanes);
}

void SharedImage::blank(Rectangle area) {
  XImage& image = *state_->image;
  const int left = std::clamp(area.x, 0, image.width);
  const int right = std::clamp(area.x + area.width, left, image.width);
  for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, image.height); ++y) {
    char* const row = image.data + y * image.bytes_per_line;
    std::fill(row + left * BgraView::kPixelSize, row + right * BgraView::kPixelSize, 0);
  }
}

BgraView SharedImage::view() const {
  const XImage& image = *state_->image;
  return {
      .pixels = reinterpret_cast<const std::uint8_t*>(image.data),
      .stride = static_cast<std::size_t>(image.bytes_per_line),
      .size = {static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height)}};
}

}  // namespace velmorak::host
