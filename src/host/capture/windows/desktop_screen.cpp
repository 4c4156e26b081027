#include <optional>
#include <utility>

#include "host/capture/log.h"
#include "host/capture/screen.h"
#include "host/capture/windows/graphics_card.h"
#include "host/capture/windows/video_converter.h"
#include "host/encode/windows/media_foundation_encoder.h"

namespace velmorak::host {
namespace {

// A sleeping display has no images to duplicate.
class DisplayAwake {
 public:
  DisplayAwake() {
    if (!SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)) {
      kCaptureLog.warn("keeping the display on failed");
    }
    // That keeps it on, but only input wakes it.
    INPUT nudge{.type = INPUT_MOUSE, .mi = {.dwFlags = MOUSEEVENTF_MOVE}};
    if (SendInput(1, &nudge, sizeof nudge) != 1) kCaptureLog.warn("waking the display failed");
  }
  DisplayAwake(const DisplayAwake&) = delete;
  DisplayAwake& operator=(const DisplayAwake&) = delete;
  ~DisplayAwake() { SetThreadExecutionState(ES_CONTINUOUS); }
};

// The one frame that a duplication lends at a time.
class AcquiredFrame {
 public:
  explicit AcquiredFrame(IDXGIOutputDuplication& duplication) : duplication_(duplication) {}
  AcquiredFrame(const AcquiredFrame&) = delete;
  AcquiredFrame& operator=(const AcquiredFrame&) = delete;
  ~AcquiredFrame() { release(); }

  HRESULT acquire(Duration wait) {
    const HRESULT acquired = duplication_.AcquireNextFrame(wait / 1ms, &info_, image_.put());
    held_ = SUCCEEDED(acquired);
    return acquired;
  }

  HRESULT release() {
    image_.reset();
    return std::exchange(held_, false) ? duplication_.ReleaseFrame() : S_OK;
  }

  [[nodiscard]] const ComPtr<IDXGIResource>& image() const { return image_; }
  [[nodiscard]] bool only_pointer_changed() const { return info_.LastPresentTime.QuadPart == 0; }

 private:
  IDXGIOutputDuplication& duplication_;
  DXGI_OUTDUPL_FRAME_INFO info_{};
  ComPtr<IDXGIResource> image_;
  bool held_ = false;
};

bool is_temporary(HRESULT refusal) {
  return refusal == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE || refusal == DXGI_ERROR_ACCESS_LOST ||
         refusal == DXGI_ERROR_SESSION_DISCONNECTED || refusal == E_ACCESSDENIED;
}

// DXGI desktop duplication. No image leaves video memory here.
class DesktopScreen final : public Screen {
 public:
  WinResult<> open() {
    ASSIGN_OR_RETURN(auto started, MediaFoundation::start());
    media_foundation_.emplace(std::move(started));
    ASSIGN_OR_RETURN(card_, GraphicsCard::open());
    return {};
  }

  Result<Size, DuplicationError> duplicate() override {
    constexpr DXGI_FORMAT kFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
    auto opened = obtain<IDXGIOutputDuplication>("no desktop duplication", [&](auto out) {
      return card_.output->DuplicateOutput1(card_.device.get(), 0, 1, &kFormat, out);
    });
    if (!opened) {
      return std::unexpected(DuplicationError{opened.error(), is_temporary(opened.error().code)});
    }
    duplication_ = *std::move(opened);
    copy_next_ = true;

    DXGI_OUTDUPL_DESC description{};
    duplication_->GetDesc(&description);
    size_ = {description.ModeDesc.Width, description.ModeDesc.Height};
    return size_;
  }

  VideoResult<std::unique_ptr<Encoder>> create_encoder(Size size, Bitrate bitrate) override {
    return host::create_encoder(card_.device, card_.vendor_id, size, bitrate);
  }

  VideoResult<> build_converter(Size captured, Size encoded) override {
    ASSIGN_OR_RETURN(converter_,
                     VideoConverter::build(card_.device, card_.context, captured, encoded));
    return {};
  }

  VideoResult<Acquired> acquire(Duration wait) override {
    ASSIGN_OR_RETURN(const Acquired acquired, copy_next_frame(wait));
    // A process cannot open a second duplication of a display while it holds the first.
    if (acquired.lost) duplication_.reset();
    return acquired;
  }

  VideoResult<const Picture*> convert() override { return converter_->convert(); }

 private:
  WinResult<Acquired> copy_next_frame(Duration wait) {
    AcquiredFrame frame(*duplication_);
    const HRESULT acquired = frame.acquire(wait);
    if (acquired == DXGI_ERROR_WAIT_TIMEOUT) return Acquired{};
    if (acquired == DXGI_ERROR_ACCESS_LOST) return Acquired{.lost = true};
    RETURN_IF_ERROR(check(acquired));

    const bool wanted = std::exchange(copy_next_, false) || !frame.only_pointer_changed();
    const bool new_image = wanted && frame.image();
    if (new_image) RETURN_IF_ERROR(copy_to_converter(frame.image()));

    const HRESULT released = frame.release();
    const bool lost = released == DXGI_ERROR_ACCESS_LOST;
    if (!lost) RETURN_IF_ERROR(check(released));
    return Acquired{new_image, lost};
  }

  WinResult<> copy_to_converter(const ComPtr<IDXGIResource>& image) {
    ASSIGN_OR_RETURN(const auto texture, image.as<ID3D11Texture2D>());
    // A copy between different sizes does nothing and says nothing: the stream would be black.
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    if (Size{description.Width, description.Height} != size_) {
      return win_fail(fmt::format("the desktop image is {}x{} on a display of {}x{}",
                                  description.Width, description.Height, size_.width,
                                  size_.height));
    }
    card_.context->CopyResource(&converter_->input(), texture.get());
    return {};
  }

  // They go in the reverse of this order: every COM object before Media Foundation and COM.
  DisplayAwake awake_;
  std::optional<MediaFoundation> media_foundation_;
  GraphicsCard card_;
  ComPtr<IDXGIOutputDuplication> duplication_;
  std::optional<VideoConverter> converter_;

  Size size_;
  bool copy_next_ = false;
};

}  // namespace

VideoResult<std::unique_ptr<Screen>> open_screen() {
  auto screen = std::make_unique<DesktopScreen>();
  RETURN_IF_ERROR(screen->open());
  return screen;
}

}  // namespace velmorak::host
