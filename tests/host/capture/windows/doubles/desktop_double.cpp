#include "host/capture/windows/doubles/desktop_double.h"

#include "host/encode/windows/texture.h"

namespace velmorak::test {

class DesktopDouble::Duplication : public ComDouble {
 public:
  explicit Duplication(DesktopDouble& desktop) : desktop_(desktop) {
    const host::Size size = desktop.size_;
    const host::Size panel = desktop.rotated_ ? host::Size{size.height, size.width} : size;
    texture_ = host::create_texture(real_device(),
                                    host::describe_texture(panel, DXGI_FORMAT_B8G8R8A8_UNORM, 0))
                   .value();

    using Self = IDXGIOutputDuplication;
    add<Self>()
        .on<&Self::GetDesc>([size](auto* out) {
          *out = {.ModeDesc = {size.width, size.height}};
        })
        .on<&Self::AcquireNextFrame>(std::bind_front(&Duplication::acquire, this))
        .on<&Self::ReleaseFrame>([this] { return release(); });
  }

  ~Duplication() override {
    desktop_.set([&] {
      require(!desktop_.frame_held_, "an acquired frame is released");
      desktop_.duplicated_ = false;
    });
  }

 private:
  HRESULT acquire(UINT wait_ms, DXGI_OUTDUPL_FRAME_INFO* info, IDXGIResource** out) {
    DesktopDouble& desktop = desktop_;
    std::unique_lock lock(desktop.mutex_);
    require(wait_ms <= 20, "the loop looks up from the screen every 20 ms");
    if (!require(!desktop.frame_held_, "one frame is acquired at a time")) {
      return DXGI_ERROR_INVALID_CALL;
    }
    if (!desktop.changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] {
          return desktop.lost_ || desktop.presented_ || desktop.pointer_moved_;
        })) {
      return DXGI_ERROR_WAIT_TIMEOUT;
    }
    if (desktop.lost_) return DXGI_ERROR_ACCESS_LOST;

    *info = {.LastPresentTime = {.QuadPart = desktop.presented_}};
    desktop.presented_ = desktop.pointer_moved_ = false;
    desktop.frame_held_ = true;
    put_image(texture_.get(), desktop.image_);
    auto* resource = new ComDouble(texture_.get());
    resource->add<IDXGIResource>();
    return resource->give(out);
  }

  HRESULT release() {
    const std::scoped_lock lock(desktop_.mutex_);
    if (!require(std::exchange(desktop_.frame_held_, false),
                 "only an acquired frame is released")) {
      return DXGI_ERROR_INVALID_CALL;
    }
    put_image(texture_.get(), 0);
    return desktop_.lost_ ? DXGI_ERROR_ACCESS_LOST : S_OK;
  }

  DesktopDouble& desktop_;
  ComPtr<ID3D11Texture2D> texture_;
};

ImageNumber DesktopDouble::present() {
  ImageNumber image;
  set([&] {
    image = image_ = image_ % 255 + 1;
    presented_ = true;
  });
  return image;
}

void DesktopDouble::move_pointer() {
  set([&] { pointer_moved_ = true; });
}

void DesktopDouble::interrupt(HRESULT refusal) {
  set([&] {
    refusal_ = refusal;
    lost_ = true;
  });
}

void DesktopDouble::change_mode(host::Size size, bool rotated) {
  set([&] {
    size_ = size;
    rotated_ = rotated;
    lost_ = true;
  });
}

int DesktopDouble::refusals() const {
  const std::scoped_lock lock(mutex_);
  return refusals_;
}

bool DesktopDouble::is_caught_up() const {
  const std::scoped_lock lock(mutex_);
  return duplicated_ && !presented_ && !pointer_moved_ && !frame_held_;
}

HRESULT DesktopDouble::create_factory(const IID& id, void** out) {
  auto* factory = new ComDouble;
  factory->add<IDXGIFactory1>().on<&IDXGIFactory1::EnumAdapters1>(
      std::bind_front(&DesktopDouble::create_adapter, this));
  return factory->query(id, out);
}

HRESULT DesktopDouble::create_adapter(UINT index, IDXGIAdapter1** out) {
  if (index > 1) return DXGI_ERROR_NOT_FOUND;
  auto* adapter = new ComDouble;
  adapter->add<IDXGIAdapter1>()
      .on<&IDXGIAdapter1::GetDesc1>([index](auto* description) {
        *description = {.VendorId = index == 1 ? kVendor : kOtherVendor};
        return S_OK;
      })
      .on<&IDXGIAdapter::EnumOutputs>([this, index](UINT output, auto** found) {
        return output > index ? DXGI_ERROR_NOT_FOUND : create_output(output == 1, found);
      });
  return adapter->give(out);
}

HRESULT DesktopDouble::create_output(bool primary, IDXGIOutput** out) {
  auto* output = new ComDouble;
  output->add<IDXGIOutput5, IDXGIOutput>()
      .on<&IDXGIOutput::GetDesc>([primary](auto* description) {
        *description = {.Monitor =
                            primary ? MonitorFromPoint({}, MONITOR_DEFAULTTOPRIMARY) : nullptr};
        return S_OK;
      })
      .on<&IDXGIOutput5::DuplicateOutput1>(
          [this, primary](IUnknown*, UINT, UINT count, auto* formats, auto** duplication) {
            require(primary, "the primary display is the one that is duplicated");
            require(count == 1 && *formats == DXGI_FORMAT_B8G8R8A8_UNORM, "images come as BGRA");
            return duplicate(duplication);
          });
  return output->give(out);
}

HRESULT DesktopDouble::duplicate(IDXGIOutputDuplication** out) {
  const std::scoped_lock lock(mutex_);
  if (!require(!duplicated_, "a process duplicates a display once at a time")) return E_INVALIDARG;
  if (FAILED(refusal_)) {
    ++refusals_;
    return refusal_;
  }
  // The first frame has the whole image, but need not say that it is new.
  duplicated_ = pointer_moved_ = true;
  lost_ = presented_ = false;
  return (new Duplication(*this))->give(out);
}

}  // namespace velmorak::test
